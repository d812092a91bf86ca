function bench_imgload(images_dir, reps)
% BENCH_IMGLOAD  imgload against Octave's imread on the GIFs of the benchmark set.
%
%   bench_imgload(IMAGES_DIR, REPS) times, REPS times for each image and
%   alternating the order from one round to the next:
%     imgload/<image>/ours     [X, map] = imgload(file)
%     imgload/<image>/imread   [X, map] = imread(file)
%     imgload/<image>/zeros    zeros(height, width): writing 8 bytes per pixel into
%                              fresh memory, the floor of any reader that returns
%                              doubles
%     imgload/<image>/probe    mex_output_probe(height, width, ncolors), when it is
%                              on the path: a module that only fills and returns
%                              matrices of imgload's sizes (the host's own share)
%   and prints, for each, the median in seconds as "key<TAB>seconds". Every
%   result is cleared before the next call, so that no timed call frees the
%   previous one's matrices. imgload must be on the path.
  names = {"photo", "photo_interlaced", "flat", "noise", "bilevel"};
  [X, map] = imgload(fullfile(images_dir, "tiny.gif"));   % loads the module
  [X, map] = imread(fullfile(images_dir, "tiny.gif"));    % and the image library
  clear X map
  kinds = 3 + (exist("mex_output_probe") == 3);
  for i = 1:numel(names)
    file = fullfile(images_dir, [names{i} ".gif"]);
    [X, map] = imgload(file);                     % warm: file in the page cache
    [h, w] = size(X);
    ncolors = rows(map);
    [Y, ymap] = imread(file);
    if (! isequal(double(Y), X) || max(abs(ymap(:) * 255 - map(:))) > 0.5)
      error("bench_imgload: imgload and imread disagree on %s", names{i});
    end
    clear X map Y ymap
    t = zeros(reps, kinds);
    for r = 1:reps
      order = 1:kinds;
      if (mod(r, 2) == 0)
        order([1 2]) = [2 1];
      end
      for k = order
        switch (k)
          case 1
            t0 = tic; [X, map] = imgload(file); t(r, 1) = toc(t0);
          case 2
            t0 = tic; [X, map] = imread(file); t(r, 2) = toc(t0);
          case 3
            t0 = tic; X = zeros(h, w); t(r, 3) = toc(t0);
          case 4
            t0 = tic; [X, map] = mex_output_probe(h, w, ncolors); t(r, 4) = toc(t0);
        end
        clear X map
      end
    end
    m = median(t, 1);
    printf("imgload/%s/ours\t%.6f\n", names{i}, m(1));
    printf("imgload/%s/imread\t%.6f\n", names{i}, m(2));
    printf("imgload/%s/zeros\t%.6f\n", names{i}, m(3));
    if (kinds == 4)
      printf("imgload/%s/probe\t%.6f\n", names{i}, m(4));
    end
    fflush(stdout);
  end
end
