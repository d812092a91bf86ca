function test_gifinfo()
  % gifinfo in Octave against Octave's own imfinfo on every animated file of
  % the corpus, on the fields both give: the number of images, file name, size
  % and format, each image's size, delay and disposal, and the loop count
  % (imfinfo gives 0 for "for ever" and 1 when the file has no count).
  corpus = getenv('GIF_CORPUS');
  assert(~isempty(corpus) && exist(fullfile(corpus, 'expected-frames.json'), 'file') == 2, ...
         'test_gifinfo: expected-frames.json missing in "%s"', corpus);
  here = pwd();
  cleanup = onCleanup(@() cd(here));
  cd(corpus);
  entries = jsondecode(fileread('expected-frames.json'));
  % Where imfinfo differs, and why.
  differ = struct( ...
    'wuffs_multiple_loop_counts', 'the looping extensions come after the first image: imfinfo takes none, gifinfo the first', ...
    'libgd_bug00005_2', 'imfinfo refuses the 65535 x 65535 frames');
  compared = 0;
  for k = 1:numel(entries)
    e = entries(k);
    if iscell(entries), e = entries{k}; end
    key = regexprep(regexprep(e.file, '\.gif$', ''), '[^A-Za-z0-9]', '_');
    b = gifinfo(e.file);
    assert(numel(b) == e.frames, '%s: %d images, expected %d', e.file, numel(b), e.frames);
    if isfield(differ, key)
      continue;
    end
    a = imfinfo(e.file);
    assert(numel(a) == numel(b), '%s: imfinfo %d images, gifinfo %d', e.file, numel(a), numel(b));
    assert(strcmp(a(1).Filename, b(1).Filename) && isequal([a.FileSize], [b.FileSize]), '%s: name or size', e.file);
    assert(all(strcmp({b.Format}, 'GIF')), '%s: format', e.file);
    assert(isequal([a.Width], [b.FrameWidth]) && isequal([a.Height], [b.FrameHeight]), '%s: image sizes', e.file);
    assert(isequal([a.DelayTime], [b.DelayTime]), '%s: delays', e.file);
    assert(isequal({a.DisposalMethod}, {b.DisposalMethod}), '%s: disposal', e.file);
    loop = b(1).LoopCount;
    if isempty(loop), loop = 1; elseif isinf(loop), loop = 0; end
    assert(a(1).LoopCount == loop, '%s: loop count %d, gifinfo %g', e.file, a(1).LoopCount, b(1).LoopCount);
    assert(all(arrayfun(@(x) isequal(x.LoopCount, b(1).LoopCount), b)), '%s: loop count per image', e.file);
    compared = compared + 1;
  end
  printf('  %d animated files agree with imfinfo; %d differ for known reasons\n', compared, numel(fieldnames(differ)));
  check_comments();
  check_errors();
end

% Comments go with the image after them; the last image also takes those after
% it, and a comment cut off by the end of the file is dropped.
function check_comments()
  f = [tempname() '.gif'];
  cleanup = onCleanup(@() delete(f));
  image = [44 0 0 0 0 1 0 1 0 0, 2 2 68 1 0];
  head = [double('GIF89a'), 1 0 1 0, 128 0 0, 0 0 0, 255 255 255];
  comment = @(t) [33 254 numel(t) double(t) 0];
  write = @(b) write_bytes(f, b);
  write([head comment('a') image image comment('b') comment('c') 59]);
  info = gifinfo(f);
  assert(isequal({info.Comment}, {{'a'}, {'b', 'c'}}), 'comments before and after the images');
  write([head image comment('kept') 33 254 9 double('cut')]);
  info = gifinfo(f);
  assert(numel(info) == 1 && isequal(info.Comment, {'kept'}), 'a walk cut inside a comment');
end

function check_errors()
  try
    gifinfo(42);
    error('no error for a number');
  catch err
    assert(strcmp(err.identifier, 'gifstable:gifinfo:filename'), 'identifier "%s"', err.identifier);
  end
  try
    gifread('x.gif', 'Frames');
    error('no error for an odd option list');
  catch err
    assert(strcmp(err.identifier, 'gifstable:gifread:options'), 'identifier "%s"', err.identifier);
  end
end
