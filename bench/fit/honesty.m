% Statistical honesty of stablefit: over many replications of samples from known
% laws, the bias and RMSE of each method's estimates and the ratio of the mean
% reported standard error to the empirical spread of the estimates.
%
% Usage (from the repository's root):
%   octave-cli bench/fit/honesty.m MEX_DIR [REPS] [OUT]
% REPS defaults to 200; OUT (default build/honesty.md) receives the table in
% Markdown. Samples: stablernd(alpha, beta, n, 1, 'Seed', s), S1 scale 1,
% location 0, fitted with 'Param', 0 so that the location is the continuous S0
% one (true value beta tan(pi alpha / 2)). Grid: alpha 0.8 1.2 1.5 1.8, beta 0
% and 0.5, n 1e3 and 1e4, the three methods on the same samples.
1;
args = argv();
addpath(args{1});
reps = 200;
if numel(args) >= 2, reps = str2double(args{2}); end
out = 'build/honesty.md';
if numel(args) >= 3, out = args{3}; end

alphas = [0.8 1.2 1.5 1.8];
betas = [0 0.5];
sizes = [1e3 1e4];
methods = {'quantile', 'ecf', 'ml'};
names = {'alpha', 'beta', 'loc0', 'scale'};

fid = fopen(out, 'w');
fprintf(fid, '| n | alpha | beta | method | param | bias | RMSE | mean se / sd | failed |\n');
fprintf(fid, '|---|---|---|---|---|---|---|---|---|\n');
t0 = time();
cell_id = 0;
for n = sizes
  for a = alphas
    for b = betas
      cell_id += 1;
      truth = [a b b * tan(pi * a / 2) 1];
      est = nan(reps, 4, 3);
      se = nan(reps, 4, 3);
      secs = zeros(1, 3);
      for r = 1:reps
        x = stablernd(a, b, n, 1, 'Seed', 100000 * cell_id + r);
        for m = 1:3
          tic;
          try
            [t, s] = stablefit(x, 'Method', methods{m}, 'Param', 0);
            est(r, :, m) = t;
            se(r, :, m) = s;
          catch
          end
          secs(m) += toc;
        end
      end
      for m = 1:3
        failed = sum(any(isnan(est(:, :, m)), 2));
        for j = 1:4
          e = est(:, j, m);
          ok = ~isnan(e);
          bias = mean(e(ok)) - truth(j);
          rmse = sqrt(mean((e(ok) - truth(j)) .^ 2));
          s = se(ok, j, m);
          good = s(isfinite(s) & s < 1e3);   % the quantile tables' 999999 is no error
          ratio = mean(good) / std(e(ok));
          fprintf(fid, '| %g | %g | %g | %s | %s | %+.4f | %.4f | %.2f | %d |\n', n, a, b, ...
                  methods{m}, names{j}, bias, rmse, ratio, failed);
        end
        printf('n %g alpha %g beta %g %-8s %.3f s per fit\n', n, a, b, methods{m}, secs(m) / reps);
        fflush(stdout);
      end
    end
  end
end
fclose(fid);
printf('table in %s (%.0f s)\n', out, time() - t0);
