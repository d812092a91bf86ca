% Writes a set of GIF files with gifwrite into the folder given, each with its
% expected decode beside it (NAME.idx: height, width, then the indices row by
% row; NAME.map: the colour map, entry by entry), for the peer readers to check.
1;
args = argv();
out = args{1};
addpath(getenv('MEX_DIR'));
rand('seed', 7);

function save_case(out, name, X, map)
  f = fopen(fullfile(out, [name '.idx']), 'w');
  fwrite(f, size(X), 'uint32');
  fwrite(f, X.', 'uint8');
  fclose(f);
  f = fopen(fullfile(out, [name '.map']), 'w');
  fwrite(f, map.', 'uint8');
  fclose(f);
end

% Index images at every depth, large enough to force clear codes.
for depth = 1:8
  n = 2 ^ depth;
  X = floor(rand(200, 300) * n);
  X(1:50, :) = mod(floor((0:299) / 7), n)(ones(50, 1), :);   % runs too
  map = floor(rand(n, 3) * 256);
  name = sprintf('depth%d', depth);
  gifwrite(X, map, fullfile(out, [name '.gif']));
  save_case(out, name, X, map);
end

% True colour: few colours (exact), and median cut with dithering.
rgb = uint8(zeros(40, 50, 3));
rgb(:, 1:25, 1) = 200; rgb(1:20, :, 2) = 100; rgb(:, 40:50, 3) = 255;
cases = {'fewcolours', {}; 'mediancut', {'Method', 'mediancut', 'Dither', true, 'Colors', 32}};
[u, v] = meshgrid(1:120, 1:90);
photo = uint8(cat(3, u * 2, v * 2.5, 255 - u - v));
for k = 1:rows(cases)
  name = cases{k, 1};
  img = rgb;
  if k == 2
    img = photo;
  end
  gifwrite(img, fullfile(out, [name '.gif']), cases{k, 2}{:});
  [X, map] = imgload(fullfile(out, [name '.gif']));
  save_case(out, name, X, map);
end

% Comment and transparency extensions before the image.
X = [0 1 2 3; 3 2 1 0];
map = [0 0 0; 255 0 0; 0 255 0; 0 0 255];
gifwrite(X, map, fullfile(out, 'extensions.gif'), 'Comment', 'peer check', 'TransparentColor', 2);
save_case(out, 'extensions', X, map);
