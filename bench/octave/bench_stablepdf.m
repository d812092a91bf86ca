function bench_stablepdf(n, reffile)
% BENCH_STABLEPDF  Timed stablepdf on N points, and its accuracy on the reference grid.
%
%   bench_stablepdf(N, REFFILE) times p = stablepdf(x, 1.5, 0.5) (S1) once on the
%   N points x = tan(pi ((1:N) - 0.5) / N - pi / 2) (Cauchy quantiles: the body
%   and the tails out to about N), with the threads the machine gives and with
%   OMP_NUM_THREADS = 1, and prints "stablepdf/<N>/ours" and
%   "stablepdf/<N>/ours1" (seconds). It then prints "stablepdf/accuracy/ours",
%   the largest relative error of the density over the cells of REFFILE (the
%   mpmath table in tests/data) where the density is a normal double.
  if (ischar(n))
    n = str2double(n);
  end
  x = tan(pi * ((1:n) - 0.5) / n - pi / 2);
  p = stablepdf(x(1:100), 1.5, 0.5);   % warm-up
  old = getenv('OMP_NUM_THREADS');
  unsetenv('OMP_NUM_THREADS');
  t0 = tic; p = stablepdf(x, 1.5, 0.5); t = toc(t0);
  setenv('OMP_NUM_THREADS', '1');
  t0 = tic; p1 = stablepdf(x, 1.5, 0.5); t1 = toc(t0);
  if (isempty(old))
    unsetenv('OMP_NUM_THREADS');
  else
    setenv('OMP_NUM_THREADS', old);
  end
  if (! isequal(p, p1) || ! all(p > 0))
    error('bench_stablepdf: threaded and single-thread results differ');
  end
  printf('stablepdf/%d/ours\t%.6f\n', n, t);
  printf('stablepdf/%d/ours1\t%.6f\n', n, t1);
  fflush(stdout);

  % Accuracy: columns alpha beta x logpdf lower upper.
  fid = fopen(reffile);
  c = textscan(fid, '%f %f %f %f %f %f', 'CommentStyle', '#');
  fclose(fid);
  [a, b, xs, lp] = deal(c{1}, c{2}, c{3}, c{4});
  keep = isfinite(lp) & lp > log(realmin);
  f = stablepdf(xs(keep), a(keep), b(keep), 1, 0, 'Param', 0);
  err = max(abs(f ./ exp(lp(keep)) - 1));
  printf('stablepdf/accuracy/ours\t%.3e\n', err);
end
