function bench_optimize(out_dir)
% BENCH_OPTIMIZE  Size of gifwrite's 'Optimize' files against gifsicle -O1.
%
%   bench_optimize(OUT_DIR) writes a moving-object animation (100 frames of
%   320x240 on 64 colours: a disc moving over a still striped background) with
%   gifwrite, once with whole frames and once with 'Optimize', true; gifsicle
%   -O1 optimizes the whole-frame file. Prints the sizes in bytes:
%     optimize/disc/whole     whole frames
%     optimize/disc/ours      gifwrite ..., 'Optimize', true
%     optimize/disc/gifsicle  gifsicle -O1 of the whole-frame file
%   after checking that gifread shows the same frames in all three.
  [x, y] = meshgrid(0:319, 0:239);
  X = zeros(240, 320, 1, 100, 'uint8');
  for f = 1:100
    frame = mod(floor(x / 8) + floor(y / 6), 40);
    cx = 30 + 2.6 * f; cy = 120 + 60 * sin(f / 8);
    disc = (x - cx) .^ 2 + (y - cy) .^ 2 < 25 ^ 2;
    frame(disc) = 48 + mod(x(disc) + y(disc), 16);
    X(:, :, 1, f) = frame;
  end
  k = (0:63)';
  map = [4 * k, 255 - 4 * k, mod(37 * k, 256)];
  whole = fullfile(out_dir, 'disc_whole.gif');
  ours = fullfile(out_dir, 'disc_ours.gif');
  theirs = fullfile(out_dir, 'disc_gifsicle.gif');
  gifwrite(X, map, whole, 'DelayTime', 0.04, 'LoopCount', Inf);
  gifwrite(X, map, ours, 'DelayTime', 0.04, 'LoopCount', Inf, 'Optimize', true);
  [status, text] = system(sprintf('gifsicle -O1 "%s" -o "%s"', whole, theirs));
  if status != 0
    error('bench_optimize: gifsicle failed: %s', text);
  end
  for f = {ours, theirs}
    [Y, ymap] = gifread(f{1}, 'Frames', 'all', 'Output', 'rgb');
    Z = gifread(whole, 'Frames', 'all', 'Output', 'rgb');
    if ! isequal(Y, Z)
      error('bench_optimize: %s shows other frames', f{1});
    end
  end
  d = [dir(whole).bytes, dir(ours).bytes, dir(theirs).bytes];
  printf('optimize/disc/whole\t%d\n', d(1));
  printf('optimize/disc/ours\t%d\n', d(2));
  printf('optimize/disc/gifsicle\t%d\n', d(3));
end
