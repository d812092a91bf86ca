% Writes animations with gifwrite into the folder given, each with its frames as
% they must show: NAME.gif, NAME.rgb (frames, height x width x 3 bytes each, row
% by row) and NAME.txt (height width frames loop delays-in-hundredths...), for
% read_anim.py. Usage: octave-cli write_anim.m FOLDER
1;
folder = argv(){end};
addpath(getenv('MEX_DIR'));
[x, y] = meshgrid(0:47, 0:31);
X = zeros(32, 48, 1, 10, 'uint8');
for f = 1:10
  frame = mod(floor(x / 6) + floor(y / 4), 4);
  frame(abs(x - 4 * f) < 4 & abs(y - 3 * f) < 4) = 4 + mod(f, 4);
  X(:, :, 1, f) = frame;
end
map = [0 0 0; 255 255 255; 200 30 30; 30 200 30; 30 30 200; 250 250 0; 0 250 250; 250 0 250];
rgb = zeros(20, 24, 3, 4, 'uint8');
for f = 1:4
  rgb(:, :, 1, f) = 50 * f; rgb(4:9, 3 * f + (1:5), 2, f) = 255;
end
sets = {
  'plain',     X,   {'DelayTime', (1:10) / 100, 'LoopCount', Inf}, 10 * (1:10) / 10
  'optimized', X,   {'DelayTime', 0.07, 'LoopCount', 3, 'Optimize', true}, 7 * ones(1, 10)
  'truecolour', rgb, {'DelayTime', 0.5, 'LoopCount', 0}, 50 * ones(1, 4)
};
for k = 1:rows(sets)
  [name, frames, opts, delays] = sets{k, :};
  f = fullfile(folder, [name '.gif']);
  if size(frames, 3) == 1
    gifwrite(frames, map, f, opts{:});
    shown = reshape(uint8(map(double(frames(:)) + 1, :)), [size(frames, 1), size(frames, 2), size(frames, 4), 3]);
    shown = permute(shown, [1 2 4 3]);
  else
    gifwrite(frames, f, opts{:});
    shown = frames;
  end
  loop = opts{find(strcmp(opts, 'LoopCount')) + 1};
  if isinf(loop), loop = 0; end
  fid = fopen(fullfile(folder, [name '.rgb']), 'wb');
  fwrite(fid, permute(shown, [3 2 1 4]), 'uint8');
  fclose(fid);
  fid = fopen(fullfile(folder, [name '.txt']), 'w');
  fprintf(fid, '%d ', [size(shown, 1), size(shown, 2), size(shown, 4), loop, round(delays)]);
  fclose(fid);
end
