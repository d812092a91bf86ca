function test_gifwrite_anim()
  % Animations written by gifwrite, read back in Octave: gifread gives the frames
  % written (index and true colour, whole and optimized), gifinfo the delays,
  % disposals, transparency and loop count; imread and imfinfo agree on the
  % whole-frame files; Optimize files are smaller on a moving object; refusals
  % leave no file.
  scratch = tempname();
  mkdir(scratch);
  cleanup = onCleanup(@() remove_folder(scratch));
  [X, map] = moving_object();
  plain = fullfile(scratch, 'plain.gif');
  small = fullfile(scratch, 'small.gif');
  gifwrite(X, map, plain, 'DelayTime', (1:size(X, 4)) / 100, 'LoopCount', Inf);
  gifwrite(X, map, small, 'DelayTime', 0.05, 'LoopCount', 2, 'Optimize', true);
  for f = {plain, small}
    [Y, ymap, alpha] = gifread(f{1}, 'Frames', 'all');
    assert(isequal(Y, X), '%s: other frames', f{1});
    assert(isequal(ymap(1:rows(map), :), map) && all(alpha(:)), '%s: map or alpha', f{1});
  end
  a = dir(plain); b = dir(small);
  assert(b.bytes < a.bytes / 3, 'optimized %d bytes, whole frames %d', b.bytes, a.bytes);

  info = gifinfo(plain);
  assert(isequal([info.DelayTime], 1:size(X, 4)) && isinf(info(1).LoopCount), 'plain: delays or loop');
  info = gifinfo(small);
  assert(all([info.DelayTime] == 5) && info(1).LoopCount == 2, 'small: delays or loop');
  assert(all(strcmp({info.DisposalMethod}, 'leaveInPlace')), 'small: disposal');
  assert(info(2).FrameWidth < info(1).FrameWidth, 'small: frame 2 not cut to what changed');

  % Octave's own reader on the whole-frame file (it refuses frames of other sizes).
  [R, rmap] = imread(plain, 'Index', 'all');
  assert(isequal(size(R), size(X)), 'imread: size');
  assert(isequal(round(255 * rmap(double(R(:)) + 1, :)), map(double(X(:)) + 1, :)), 'imread: colours');
  assert(isequal([imfinfo(plain).DelayTime], 1:size(X, 4)), 'imfinfo: delays');

  % True colour: one table for all frames, and exact colours when they are few.
  rgb = zeros(12, 16, 3, 3, 'uint8');
  for k = 1:3
    rgb(:, :, 1, k) = 40 * k;
    rgb(3:6, 2 * k + (1:4), 2, k) = 255;
  end
  f = fullfile(scratch, 'rgb.gif');
  gifwrite(rgb, f, 'DisposalMethod', {'leaveInPlace', 'restoreBG', 'restorePrevious'}, 'TransparentColor', 7);
  [C, cmap] = gifread(f, 'Frames', 'all', 'Output', 'rgb');
  info = gifinfo(f);
  assert(isequal({info.DisposalMethod}, {'leaveInPlace', 'restoreBG', 'restorePrevious'}), 'rgb: disposals');
  assert(all([info.TransparentColor] == 7) && isempty(info(1).LoopCount), 'rgb: transparency or loop');
  assert(all(strcmp({info.ColorTable}, 'global')), 'rgb: one table');
  assert(isequal(C, rgb), 'rgb: other colours');

  % Refusals come before the file exists.
  bad = fullfile(scratch, 'bad.gif');
  cases = {{X, map, bad, 'DelayTime', [1 2]}, {X, map, bad, 'LoopCount', -1}, ...
           {X, map, bad, 'DisposalMethod', 'none'}, {X, map, bad, 'Optimize', true, 'TransparentColor', 1}};
  for k = 1:numel(cases)
    try
      gifwrite(cases{k}{:});
      error('case %d: no refusal', k);
    catch err
      assert(strncmp(err.identifier, 'gifstable:gifwrite:', 19), 'case %d: identifier "%s"', k, err.identifier);
    end
    assert(! exist(bad, 'file'), 'case %d left a file', k);
  end
end

function remove_folder(d)
  confirm_recursive_rmdir(false, 'local');
  rmdir(d, 's');
end

% An object moving over a striped background, 16 colours, 12 frames.
function [X, map] = moving_object()
  [x, y] = meshgrid(0:59, 0:39);
  X = zeros(40, 60, 1, 12, 'uint8');
  for f = 1:12
    frame = mod(floor(x / 6) + floor(y / 5), 4);
    frame(abs(x - 4 * f) < 5 & abs(y - 3 * f) < 5) = 8 + mod(f, 8);
    X(:, :, 1, f) = frame;
  end
  map = [(0:15)' * 16, 255 - (0:15)' * 16, mod((0:15)' * 37, 256)];
end
