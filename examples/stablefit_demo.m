% The fit demo: the three stablefit methods on the bundled return series, a
% fitted density over its histogram and a stable QQ plot, in one PNG picture.
%   octave-cli stablefit_demo.m <folder of the modules> <folder for the picture>
% No display is needed. The density comes from stablepdf when it is on the path,
% else from the characteristic function by numerical integration; the QQ plot's
% law quantiles from stableinv when it is there, else from a large sample drawn
% with stablernd from the fitted law.
1;

% The S1 density at x by inverting the characteristic function.
function f = cf_density(x, theta)
  a = theta(1); b = theta(2); d = theta(3); c = theta(4);
  f = zeros(size(x));
  for i = 1:numel(x)
    z = (x(i) - d) / c;
    if a == 1
      g = @(t) exp(-t) .* cos(-b * (2 / pi) * t .* log(t) - t * z);
    else
      g = @(t) exp(-t .^ a) .* cos(b * tan(pi * a / 2) * t .^ a - t * z);
    end
    f(i) = integral(g, 0, Inf, 'AbsTol', 1e-12, 'RelTol', 1e-9) / (pi * c);
  end
end

args = argv();
if numel(args) < 2
  error('usage: octave-cli stablefit_demo.m <module folder> <output folder>');
end
addpath(args{1});
outdir = args{2};
if ! exist(outdir, 'dir')
  mkdir(outdir);
end
here = fileparts(mfilename('fullpath'));
x = load(fullfile(here, 'returns.txt'));
printf('\n== stablefit: %d daily returns (examples/returns.txt)\n', numel(x));

methods = {'ml', 'ecf', 'quantile'};
labels = {'maximum likelihood', 'char. function', 'quantiles'};
theta = zeros(3, 4);
se = zeros(3, 4);
for m = 1:3
  tic;
  [theta(m, :), se(m, :), info] = stablefit(x, 'Method', methods{m});
  printf('  %-18s alpha %.3f (%.3f)  beta %+.3f (%.3f)  location %+.5f (%.5f)  scale %.5f (%.5f)  logL %.1f  [%.3f s]\n', ...
         labels{m}, [theta(m, :); se(m, :)](:), info.logL, toc);
end
printf('  (the series was drawn from alpha 1.7, beta 0.2, location 0, scale 0.01)\n');

warning('off', 'Octave:gnuplot-graphics');
if any(strcmp(available_graphics_toolkits(), 'gnuplot'))
  graphics_toolkit('gnuplot');
end
fig = figure('visible', 'off', 'position', [0 0 1200 680]);

% Left: histogram of the body of the series with the three fitted densities.
axes('position', [0.06 0.30 0.42 0.63]);
lim = quantile(x, [0.005 0.995]);
edges = linspace(lim(1), lim(2), 61);
inside = x(x >= lim(1) & x <= lim(2));
counts = histc(inside, edges);
width = edges(2) - edges(1);
bar(edges + width / 2, counts / (numel(x) * width), 1, 'facecolor', [0.82 0.86 0.92], 'edgecolor', [0.6 0.65 0.75]);
hold on;
grid_x = linspace(lim(1), lim(2), 241);
colours = {[0.75 0.1 0.1], [0.1 0.45 0.1], [0.1 0.2 0.75]};
styles = {'-', '--', ':'};
for m = 1:3
  if exist('stablepdf') == 3
    f = stablepdf(grid_x, theta(m, 1), theta(m, 2), theta(m, 4), theta(m, 3));
  else
    f = cf_density(grid_x, theta(m, :));
  end
  plot(grid_x, f, styles{m}, 'color', colours{m}, 'linewidth', 2);
end
hold off;
xlim(lim);
xlabel('daily return');
ylabel('density');
title('returns.txt: histogram and the three fitted stable densities');
legend({'data', labels{:}}, 'location', 'northeast');


% Right: QQ plot of the sorted series against the ML fit's quantiles.
axes('position', [0.58 0.30 0.38 0.63]);
n = numel(x);
p = ((1:n)' - 0.5) / n;
if exist('stableinv') == 3
  q = stableinv(p, theta(1, 1), theta(1, 2), theta(1, 4), theta(1, 3));
else
  ref = sort(stablernd(theta(1, 1), theta(1, 2), 2e6, 1, 'Scale', theta(1, 4), ...
                       'Location', theta(1, 3), 'Seed', 7));
  q = ref(max(1, round(p * numel(ref))));
end
xs = sort(x);
plot(q, xs, '.', 'color', colours{3}, 'markersize', 6);
hold on;
span = [min([q; xs]) max([q; xs])];
plot(span, span, '-', 'color', [0.4 0.4 0.4]);
hold off;
axis equal; axis tight;
xlabel('quantile of the fitted law (maximum likelihood)');
ylabel('sorted return');
title(sprintf('stable QQ plot: alpha %.3f, beta %+.3f', theta(1, 1), theta(1, 2)));

% Below: the estimates with their standard errors.
axes('position', [0.06 0.02 0.9 0.18], 'visible', 'off');
text(0, 0.95, sprintf('%-20s %-17s %-18s %-20s %-20s %s', 'estimate (s.e.)', 'alpha', 'beta', ...
                      'location', 'scale', 'logL'), 'interpreter', 'none', 'fontname', 'FreeMono', ...
     'fontsize', 11, 'verticalalignment', 'top');
for m = 1:3
  [~, ~, info] = stablefit(x, 'Method', methods{m});
  row = sprintf('%-20s %.3f (%.3f)    %+.3f (%.3f)    %+.5f (%.5f)  %.5f (%.5f)   %.1f', labels{m}, ...
                theta(m, 1), se(m, 1), theta(m, 2), se(m, 2), theta(m, 3), se(m, 3), ...
                theta(m, 4), se(m, 4), info.logL);
  text(0, 0.95 - 0.25 * m, row, 'interpreter', 'none', 'fontname', 'FreeMono', 'fontsize', 11, ...
       'color', colours{m}, 'verticalalignment', 'top');
end

file = fullfile(outdir, 'demo-stablefit.png');
print(fig, '-dpng', '-r80', file);
close(fig);
printf('  picture: %s\n', file);
