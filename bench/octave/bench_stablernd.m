function bench_stablernd(reps)
% BENCH_STABLERND  stablernd(1.5, 0, 4000, 3000) with its output adopted by
% Octave and with the copy forced (GIFSTABLE_OUTPUT=copy), REPS times each,
% alternating which goes first; prints the medians as
%   stablernd/adopted<TAB>seconds   stablernd/copy<TAB>seconds
% Every result is cleared before the next call. stablernd must be on the path.
  x = stablernd(1.5, 0, 10, 10);  % loads the module
  clear x
  t = zeros(reps, 2);
  modes = {'', 'copy'};
  for r = 1:reps
    order = [1 2];
    if (mod(r, 2) == 0)
      order = [2 1];
    end
    for k = order
      setenv('GIFSTABLE_OUTPUT', modes{k});
      t0 = tic; x = stablernd(1.5, 0, 4000, 3000); t(r, k) = toc(t0);
      clear x
    end
  end
  unsetenv('GIFSTABLE_OUTPUT');
  m = median(t, 1);
  printf("stablernd/adopted\t%.6f\n", m(1));
  printf("stablernd/copy\t%.6f\n", m(2));
end
