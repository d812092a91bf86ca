% Makes sample.gif, the picture the demo loads: a Mandelbrot set in smooth
% colours, quantized to 256 colours by gifwrite. Run once from this folder with
% the modules on the path: octave-cli make_sample.m <module folder>
1;
args = argv();
addpath(args{1});
[cx, cy] = meshgrid(linspace(-2.2, 0.8, 360), linspace(-1.2, 1.2, 288));
c = cx + 1i * cy;
z = zeros(size(c));
n = zeros(size(c));
for k = 1:80
  z = z .^ 2 + c;
  inside = abs(z) <= 2;
  n(inside) = n(inside) + 1;
end
t = n / 80;
rgb = uint8(255 * cat(3, t .^ 0.5, t .^ 1.5, 0.5 + 0.5 * sin(6 * t)));
gifwrite(rgb, 'sample.gif', 'Dither', true, 'Comment', 'Mandelbrot set, made by make_sample.m');
