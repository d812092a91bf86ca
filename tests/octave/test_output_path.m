% Large outputs handed to Octave: adopted without a copy when the host takes
% them, copied when it does not (a user's function shadowing the one the
% hand-over calls), host matrices when small or when GIFSTABLE_OUTPUT=copy;
% the same values on every path, and no memory kept by any of them.
% GIFSTABLE_OUTPUT_PATH, when set, collects the paths of the hand-overs.
function test_output_path()
  d = tempname();
  mkdir(d);
  setenv('GIFSTABLE_OUTPUT_PATH', '');
  cleanup = onCleanup(@() restore(d));
  setenv('GIFSTABLE_OUTPUT', '');

  % stablernd: the same numbers on each path.
  ref = stablernd(1.5, 0.5, 500, 300, 'Seed', 7);
  assert(last_path(), 'adopted');
  setenv('GIFSTABLE_OUTPUT', 'copy');
  assert(isequal(stablernd(1.5, 0.5, 500, 300, 'Seed', 7), ref));
  assert(last_path(), 'host');
  setenv('GIFSTABLE_OUTPUT', '');
  small = stablernd(1.5, 0.5, 20, 30, 'Seed', 7);
  assert(last_path(), 'host');
  assert(isequal(small, stablernd(1.5, 0.5, 20, 30, 'Seed', 7)));

  % imgload: the image adopted (the map is small), equal to what was written.
  X = mod((0:399)' + (0:299) * 3, 256);
  map = [0:255; 255:-1:0; mod((0:255) * 7, 256)]';
  f = fullfile(d, 'big.gif');
  gifwrite(X, map, f);
  last_path();
  [Y, ymap] = imgload(f);
  assert(last_path(), 'adopted host');
  assert(isequal(Y, X) && isequal(ymap, map));

  % gifread's frame stack (uint8, 4-d): adopted; the same frames when copied.
  frames = uint8(cat(4, X, 255 - X, X(end:-1:1, :)));
  g = fullfile(d, 'frames.gif');
  gifwrite(frames, map, g);
  last_path();
  R = gifread(g, 'Frames', 'all', 'Output', 'rgb');
  assert(last_path(), 'adopted');
  assert(isequal(size(R), [400 300 3 3]) && isa(R, 'uint8'));
  for k = 1:3
    assert(isequal(double(R(:, :, :, k)), reshape(map(double(frames(:, :, 1, k)) + 1, :), [400 300 3])));
  end
  setenv('GIFSTABLE_OUTPUT', 'copy');
  assert(isequal(gifread(g, 'Frames', 'all', 'Output', 'rgb'), R));
  assert(last_path(), 'host');
  setenv('GIFSTABLE_OUTPUT', '');
  write_shadow(d, 'y = builtin (''uint8'', x) + 0;', 'uint8');
  addpath(d);
  assert(isequal(gifread(g, 'Frames', 'all', 'Output', 'rgb'), R));
  assert(last_path(), 'copied');
  rmpath(d);
  delete(fullfile(d, 'uint8.m'));
  clear uint8

  % A user's function of the hand-over's name: whatever it does, the result is
  % right and the path is the copy.
  shadows = {
    'y = builtin (''double'', x) + 0;'   % a new array of the same values
    'y = ''not a matrix'';'              % another class
    'y = zeros (2);'                     % another size
    'error (''shadow:fails'', ''fails'');'  % an error
    'y = [];'
  };
  addpath(d);
  for k = 1:numel(shadows)
    write_shadow(d, shadows{k});
    assert(isequal(stablernd(1.5, 0.5, 500, 300, 'Seed', 7), ref), 'shadow %d: values', k);
    assert(last_path(), 'copied');
    [Y, ymap] = imgload(f);
    assert(isequal(Y, X) && isequal(ymap, map), 'shadow %d: image', k);
    assert(last_path(), 'copied host');
  end
  rmpath(d);
  delete(fullfile(d, 'double.m'));
  clear double

  % gifinfo: its struct array handed over as Octave's own map (adopted), the
  % same as the one made with the documented calls (host), on a file of every
  % kind of image; and small: 200,000 images cost some tens of megabytes, not
  % the gigabyte and more an array per field costs.
  g = fullfile(d, 'kinds.gif');
  frame = @(left, packed, table, gce) [gce 44 left 0 0 0 1 0 1 0 packed table 2 2 68 1 0];
  kinds = [frame(0, 0, [], [33 249 4 9 7 0 1 0]), frame(1, 128, [0 0 0 9 9 9], []), ...
           33 254 2 double('hi') 0, frame(0, 64, [], [33 249 4 12 0 1 0 0]), 33 254 0];
  write_bytes(g, [double('GIF89a') 2 0 1 0 128 0 0 0 0 0 255 255 255 ...
                 33 255 11 double('NETSCAPE2.0') 3 1 0 0 0 repmat(kinds, 1, 500) 59]);
  setenv('GIFSTABLE_OUTPUT', '');
  last_path();
  a = gifinfo(g);
  assert(last_path(), 'adopted');
  setenv('GIFSTABLE_OUTPUT', 'copy');
  b = gifinfo(g);
  assert(last_path(), 'host');
  setenv('GIFSTABLE_OUTPUT', '');
  assert(isequal(a, b) && isequal(fieldnames(a), fieldnames(b)), 'gifinfo: the paths differ');
  assert(numel(a) == 1500 && isequal(a(3).Comment, {'hi'}) && isequal(a(4).Comment, {''}) && a(3).Interlaced);
  assert(isequal(size(a(4).Comment{1}), size(b(4).Comment{1})) && isequal(size(a(1).TransparentColor), [1 1]));
  many = fullfile(d, 'many.gif');
  fid = fopen(many, 'wb');
  fwrite(fid, [uint8('GIF89a') uint8([1 0 1 0 128 0 0 0 0 0 255 255 255]) ...
               repmat(uint8([44 0 0 0 0 1 0 1 0 0 2 2 68 1 0]), 1, 2e5) uint8(59)]);
  fclose(fid);
  before = resident();
  info = gifinfo(many);
  grown = resident() - before;
  assert(numel(info) == 2e5 && last_path_is('adopted'));
  assert(grown < 100e6, 'gifinfo of 200,000 images: resident memory grew by %d bytes', grown);
  clear info

  % No path keeps memory: 12 outputs of 36 MB each (blocks this large have
  % mappings of their own, returned on free), in every path.
  settings = {'', 'copy'};
  for s = 1:numel(settings)
    setenv('GIFSTABLE_OUTPUT', settings{s});
    x = stablernd(2, 0, 4500, 1000);
    clear x
    before = resident();
    for k = 1:12
      x = stablernd(2, 0, 4500, 1000);
      clear x
    end
    grown = resident() - before;
    assert(grown < 18e6, 'GIFSTABLE_OUTPUT=%s: resident memory grew by %d bytes', settings{s}, grown);
  end
end

function tf = last_path_is(p)
  tf = strcmp(last_path(), p);
end

% The paths since the last look.
function p = last_path()
  p = getenv('GIFSTABLE_OUTPUT_PATH');
  setenv('GIFSTABLE_OUTPUT_PATH', '');
end

function write_shadow(d, body, name)
  if nargin < 3
    name = 'double';
  end
  fid = fopen(fullfile(d, [name '.m']), 'w');
  fprintf(fid, 'function y = %s (x)\n  %s\nend\n', name, body);
  fclose(fid);
  clear(name);
  rehash();
end

function v = resident()
  text = fileread('/proc/self/status');
  tok = regexp(text, 'VmRSS:\s*(\d+) kB', 'tokens', 'once');
  v = str2double(tok{1}) * 1024;
end

function restore(d)
  warning('off', 'Octave:shadowed-function', 'local');
  if any(strcmp(strsplit(path(), pathsep()), d))
    rmpath(d);
  end
  clear double uint8
  unsetenv('GIFSTABLE_OUTPUT_PATH');
  unsetenv('GIFSTABLE_OUTPUT');
  confirm_recursive_rmdir(false, 'local');
  rmdir(d, 's');
end
