function bench_tailprobe(varargin)
% BENCH_TAILPROBE  One timed tailprobe(10, x) for each sample size given.
%
%   bench_tailprobe(N1, N2, ...) draws x = randn(N, 1) (fixed state) for each N,
%   warms the module up on a short sample, times [est, se] = tailprobe(10, x)
%   once and prints "tailprobe/<N>/ours<TAB>seconds". run.sh calls it once per
%   round, between the rounds of the numpy and scipy peer, and takes medians.
%   tailprobe must be on the path.
  randn("state", 5);
  [e, s] = tailprobe(10, randn(1000, 1));
  for i = 1:numel(varargin)
    n = varargin{i};
    if (ischar(n))
      n = str2double(n);
    end
    x = randn(n, 1);
    t0 = tic; [e, s] = tailprobe(10, x); t = toc(t0);
    if (! all(isfinite(e(:))))
      error("bench_tailprobe: no estimate at n = %d", n);
    end
    printf("tailprobe/%d/ours\t%.6f\n", n, t);
    fflush(stdout);
    clear x e s
  end
end
