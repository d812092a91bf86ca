function test_gifread()
  % gifread in Octave on every animated file of the corpus: the composed frames
  % against ImageMagick's (tests/data/gif-corpus/expected-frames.json, made by
  % tests/peers/frames_expected.py; where Pillow differs, the file says which
  % reader follows the GIF89a rules), index and true-colour outputs alike; the
  % files the readers cannot be compared on; and a damaged frame in the middle.
  corpus = getenv('GIF_CORPUS');
  assert(~isempty(corpus) && exist(fullfile(corpus, 'expected-frames.json'), 'file') == 2, ...
         'test_gifread: expected-frames.json missing in "%s"', corpus);
  here = pwd();
  cleanup = onCleanup(@() cd(here));
  cd(corpus);
  check_corpus(jsondecode(fileread('expected-frames.json')));
  check_skipped();
  check_damaged_middle_frame();
end

function check_corpus(entries)
  rules = {};
  for k = 1:numel(entries)
    e = entries(k);
    if iscell(entries), e = entries{k}; end
    if isfield(e, 'skip') && ~isempty(e.skip)
      continue;
    end
    [X, map, alpha] = gifread(e.file, 'Frames', 'all', 'Output', 'rgb');
    assert(isa(X, 'uint8') && islogical(alpha) && isempty(map), '%s: classes', e.file);
    assert(isequal(size(X), [e.height, e.width, 3, e.frames]) || ...
           (e.frames == 1 && isequal(size(X), [e.height, e.width, 3])), '%s: size of X', e.file);
    for f = 1:e.frames
      rgb = permute(X(:, :, :, f), [3 2 1]);
      assert(strcmp(hash('sha256', char(rgb(:)')), e.shown_sha256{f}), '%s: frame %d shows other colours', e.file, f);
      unpainted = ~alpha(:, :, f).';
      if ~strcmp(hash('sha256', char(uint8(unpainted(:)'))), e.clear_sha256{f})
        % More unpainted pixels than the reader's transparent ones: those the
        % reader fills with the background colour (checked by the colours).
        runs = e.clear{f};
        assert(ischar(runs), '%s: frame %d: other pixels unpainted', e.file, f);
        clear = runs_mask(runs, numel(unpainted));
        assert(all(unpainted(clear)), '%s: frame %d: pixels painted that the reader leaves transparent', e.file, f);
      end
    end
    % The last frame and the first alone: the reads stop after the last frame
    % asked for, and show it as the whole read does.
    assert(isequal(gifread(e.file, 'Frames', [e.frames 1], 'Output', 'rgb'), X(:, :, :, [e.frames 1])), ...
           '%s: frames %d and 1 read alone', e.file, e.frames);
    assert(isequal(gifread(e.file, 'Frames', 1, 'Output', 'rgb'), X(:, :, :, 1)), '%s: frame 1 read alone', e.file);
    % The index output, where every frame uses the global table, is the same
    % picture.
    [Xi, mapi, alphai] = gifread(e.file, 'Frames', 'all');
    assert(isequal(alphai, alpha), '%s: alpha of the index output', e.file);
    if size(Xi, 3) == 1
      table = [mapi; zeros(256 - rows(mapi), 3)];   % an index beyond the table shows black
      Y = reshape(table(double(Xi(:)) + 1, :), [size(Xi, 1), size(Xi, 2), size(Xi, 4), 3]);
      assert(isequal(uint8(permute(Y, [1 2 4 3])), reshape(X, [size(X, 1), size(X, 2), 3, size(X, 4)])), ...
             '%s: the index output shows other colours', e.file);
    end
    rules{end + 1} = e.rules;
  end
  printf('  %d animated files: both readers agree on %d; ImageMagick follows the GIF89a rules where Pillow differs on %d\n', ...
         numel(rules), sum(strcmp(rules, 'both')), sum(strcmp(rules, 'ImageMagick')));
end

function mask = runs_mask(runs, n)
  lengths = sscanf(runs, '%d,');
  mask = false(n, 1);
  at = 0;
  for r = 1:numel(lengths)
    if mod(r, 2) == 0
      mask(at + (1:lengths(r))) = true;
    end
    at = at + lengths(r);
  end
end

% The two files the readers cannot be compared on.
function check_skipped()
  % Frames 1 to 3 claim 65535 x 65535 pixels and are not decoded (warnings):
  % the screen stays unpainted, in the background colour, until frames 4 to 6.
  [X, map, alpha] = gifread('libgd/bug00005_2.gif', 'Frames', 'all');
  assert(isequal(size(X), [331 400 1 6]), 'bug00005_2: size');
  first = X(:, :, 1, 1:3);
  assert(~any(any(any(alpha(:, :, 1:3)))) && all(first(:) == first(1)), 'bug00005_2: frames 1 to 3');
  assert(all(squeeze(any(any(alpha(:, :, 4:6))))), 'bug00005_2: frames 4 to 6');
  % Two files joined: the walk stops at the second header's bytes, with the
  % first file's one image.
  info = gifinfo('pillow/test_extents_transparency.gif');
  assert(numel(info) == 1, 'test_extents_transparency: one image');
end

% A frame cut short in the middle of an animation gives zeros where its data
% ends; the frames after it are whole.
function check_damaged_middle_frame()
  f = [tempname() '.gif'];
  cleanup = onCleanup(@() delete(f));
  src = 'libgd/anim_3frame_rgb.gif';
  bytes = uint8(read_bytes(src));
  info = gifinfo(src);
  assert(numel(info) == 3, 'anim_3frame_rgb: three frames');
  [good, ~, good_alpha] = gifread(src, 'Frames', 'all', 'Output', 'rgb');
  % Cut frame 2's raster after its first data sub-block's first bytes: set that
  % sub-block's count to 2 and end the raster there.
  at = raster_start(bytes, 2);          % the code size byte of image 2
  count = double(bytes(at + 1));
  stop = raster_end(bytes, at);         % its terminator
  cut = [bytes(1:at), uint8(2), bytes(at + 2:at + 3), uint8(0), bytes(stop + 1:end)];
  fid = fopen(f, 'wb'); fwrite(fid, cut, 'uint8'); fclose(fid);
  assert(count > 2, 'anim_3frame_rgb: frame 2 raster too short to cut');
  [X, ~, alpha] = gifread(f, 'Frames', 'all', 'Output', 'rgb');
  assert(isequal(X(:, :, :, 1), good(:, :, :, 1)) && isequal(X(:, :, :, 3), good(:, :, :, 3)), ...
         'frames around a damaged one differ');
  assert(~isequal(X(:, :, :, 2), good(:, :, :, 2)), 'the damaged frame came out whole');
  assert(isequal(alpha, good_alpha), 'alpha of the damaged file');
end

% Position (1-based) of the LZW code size byte of image k.
function at = raster_start(b, k)
  packed = b(11);
  p = 14;
  if bitand(packed, 128), p = p + 3 * 2 ^ (double(bitand(packed, 7)) + 1); end
  seen = 0;
  while true
    if b(p) == 44
      seen = seen + 1;
      ipacked = b(p + 9);
      p = p + 10;
      if bitand(ipacked, 128), p = p + 3 * 2 ^ (double(bitand(ipacked, 7)) + 1); end
      if seen == k, at = p; return; end
      p = raster_end(b, p) + 1;
    elseif b(p) == 33
      p = raster_end(b, p + 1) + 1;
    else
      error('no image %d', k);
    end
  end
end

% Position of the terminator of the sub-blocks that follow position p.
function p = raster_end(b, p)
  p = p + 1;
  while b(p) != 0
    p = p + double(b(p)) + 1;
  end
end
