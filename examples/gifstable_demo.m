% The demo of the four commands, run by `make demo`:
%   octave-cli gifstable_demo.m <folder of the modules> <folder for the pictures>
% It loads a GIF, writes one from a true-colour picture, estimates the tails of a
% bundled return series across aggregation levels, and checks the estimator on
% numbers drawn from a known stable law. Pictures go to PNG files (no display is
% needed); the demo says where each one is.
1;

function show_png(fig, file)
  print(fig, '-dpng', '-r80', file);
  close(fig);
  printf('  picture: %s\n', file);
end

args = argv();
if numel(args) < 2
  error('usage: octave-cli gifstable_demo.m <module folder> <output folder>');
end
addpath(args{1});
outdir = args{2};
if ! exist(outdir, 'dir')
  mkdir(outdir);
end
here = fileparts(mfilename('fullpath'));
can_plot = ! isempty(available_graphics_toolkits());
if can_plot
  warning('off', 'Octave:gnuplot-graphics');
  if any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    graphics_toolkit('gnuplot');
  end
end

%% 1. imgload: a GIF file into an index image and its colour map
printf('\n== imgload: reading a GIF\n');
gif = fullfile(here, 'sample.gif');
[X, map] = imgload(gif);
printf('  %s: %d x %d pixels, %d colours in the map\n', 'sample.gif', rows(X), columns(X), rows(map));
printf('  top-left pixels (0-based colour indices):\n');
disp(X(1:4, 1:8));
printf('  their colours (red green blue, 0 to 255):\n');
disp(map(X(1, 1:3) + 1, :));
if can_plot
  f = figure('visible', 'off');
  image(X + 1); colormap(map / 255); axis image off;
  title(sprintf('imgload(''sample.gif''): %d x %d, %d colours', rows(X), columns(X), rows(map)));
  show_png(f, fullfile(outdir, 'imgload.png'));
end

%% 2. gifwrite: a true-colour picture quantized to 256 colours with dithering
printf('\n== gifwrite: writing a true-colour picture as a GIF\n');
[u, v] = meshgrid(linspace(-2, 2, 320), linspace(-1.5, 1.5, 240));
rgb = uint8(cat(3, 127.5 + 127.5 * sin(3 * u + v .^ 2), ...
                   127.5 + 127.5 * sin(2 * v - u .* v), ...
                   127.5 + 127.5 * cos(u .^ 2 + v .^ 2)));
out = fullfile(outdir, 'written.gif');
gifwrite(rgb, out, 'Dither', true, 'Comment', 'written by gifwrite');
[Y, ymap] = imgload(out);
d = dir(out);
printf('  %s: %d x %d, %d colours, %d bytes (the raw picture is %d bytes)\n', ...
       out, rows(Y), columns(Y), rows(ymap), d.bytes, numel(rgb));
back = reshape(ymap(Y + 1, :), [size(Y) 3]);
err = mean(abs(double(rgb(:)) - back(:)));
printf('  mean absolute colour error after quantization: %.2f levels of 255\n', err);
if can_plot
  f = figure('visible', 'off', 'position', [0 0 800 320]);
  subplot(1, 2, 1); image(rgb); axis image off; title(sprintf('original (%d bytes raw)', numel(rgb)));
  subplot(1, 2, 2); image(Y + 1); colormap(ymap / 255); axis image off;
  title(sprintf('gifwrite + imgload (%d bytes, %d colours)', d.bytes, rows(ymap)));
  show_png(f, fullfile(outdir, 'gifwrite.png'));
end

%% 3. tailprobe: stable-law parameters of a return series across aggregation levels
printf('\n== tailprobe: a return series at aggregation levels 1 to 10\n');
x = load(fullfile(here, 'returns.txt'));
K = 10;
[est, se] = tailprobe(K, x);
printf('  %d values; estimates (S1 form) and standard errors:\n', numel(x));
printf('   m    alpha     beta  location     scale   se(alpha)  se(beta)  se(loc)   se(scale)\n');
for m = 1:K
  printf('  %2d  %7.4f  %7.4f  %8.5f  %8.5f   %8.4f  %8.4f  %8.5f  %8.5f\n', m, est(m, :), se(m, :));
end
if can_plot
  f = figure('visible', 'off');
  errorbar(1:K, est(:, 1), 2 * se(:, 1), 'o-');
  xlim([0.5, K + 0.5]); ylim([0, 2.2]); grid on;
  xlabel('aggregation level m (block size)'); ylabel('alpha (\pm 2 standard errors)');
  title('tailprobe(10, returns): alpha stays level for a stable law');
  show_png(f, fullfile(outdir, 'tailprobe.png'));
end

%% 4. stablernd + tailprobe: the estimator on numbers from a known law
printf('\n== stablernd: 100000 values of S1(alpha 1.5, beta 0.5, scale 2, location 1)\n');
z = stablernd(1.5, 0.5, 100000, 1, 'Scale', 2, 'Location', 1, 'Seed', 42);
e = tailprobe(1, z);
printf('               alpha     beta  location    scale\n');
printf('  true       %7.4f  %7.4f  %8.4f  %7.4f\n', 1.5, 0.5, 1, 2);
printf('  estimated  %7.4f  %7.4f  %8.4f  %7.4f\n', e);
printf('\nDone. Pictures are in %s\n', outdir);
