function bench_stablefit(sample300)
% BENCH_STABLEFIT  One timed maximum-likelihood stablefit per workload.
%
%   bench_stablefit(FILE) times theta = stablefit(x) (ML, the default) once on
%   x = stablernd(1.5, 0.5, 1e4, 1, 'Seed', 16) and once on the 300 values of
%   FILE (the sample scipy's levy_stable.fit is timed on), printing
%   "fit/ml/<n>/ours<TAB>seconds", and the n = 300 estimate as
%   "fit300 ours alpha beta location scale" for run.sh to compare with scipy's.
%   run.sh calls it once per round and takes medians.
  x = stablernd(1.5, 0.5, 1e4, 1, 'Seed', 16);
  stablefit(x(1:100));   % loads the module
  t0 = tic; t = stablefit(x); s = toc(t0);
  printf("fit/ml/10000/ours\t%.6f\n", s);
  y = load(sample300);
  t0 = tic; t = stablefit(y); s = toc(t0);
  printf("fit/ml/300/ours\t%.6f\n", s);
  printf("fit300 ours %.10g %.10g %.10g %.10g\n", t);
  fflush(stdout);
end
