function test_imgload()
  % imgload in Octave: every corpus file against its expected decode, the error
  % texts as Octave shows them, one output, repeated calls, and the help text.
  corpus = getenv('GIF_CORPUS');
  assert(~isempty(corpus) && exist(fullfile(corpus, 'expected'), 'dir') == 7, ...
         'test_imgload: GIF corpus missing at "%s" (it ships in tests/data/gif-corpus)', corpus);
  check_corpus(corpus);
  check_errors();
  check_outputs(corpus);
  check_help();
end

function check_corpus(corpus)
  here = pwd();
  cleanup = onCleanup(@() cd(here));
  cd(corpus);  % the expected messages hold the names relative to the corpus
  files = dir(fullfile('expected', '*.json'));
  assert(numel(files) > 0, 'no expected decodes in the corpus');
  for k = 1:numel(files)
    e = jsondecode(fileread(fullfile('expected', files(k).name)));
    if strcmp(e.status, 'error')
      try
        imgload(e.file);
      catch err
        if ~isempty(e.message)
          want = ['imgload: ' regexprep(e.message, '\n$', '')];
          assert(strcmp(err.message, want), '%s: error "%s", expected "%s"', e.file, err.message, want);
        end
        continue;
      end
      error('%s: no error, expected "%s"', e.file, e.message);
    end
    [img, map] = imgload(e.file);
    assert(isa(img, 'double') && isreal(img) && isa(map, 'double') && isreal(map), '%s: class', e.file);
    assert(isequal(size(img), [e.height, e.width]), '%s: image size', e.file);
    assert(isequal(size(map), [e.ncolors, 3]), '%s: map size', e.file);
    assert(strcmp(sha256_of(map), e.map_sha256), '%s: colour map', e.file);
    if strcmp(e.status, 'ok')
      assert(strcmp(sha256_of(img), e.index_sha256), '%s: index image', e.file);
    end
  end
end

% SHA-256 of a matrix written row by row as bytes, as fwrite(f, m.', 'uint8') does.
function h = sha256_of(m)
  assert(all(m(:) >= 0 & m(:) <= 255 & m(:) == fix(m(:))), 'values outside 0..255');
  h = hash('sha256', char(reshape(m.', 1, [])));
end

function check_errors()
  name_error = 'imgload: imgload : the image name must be a string';
  bad_inputs = {{}, {42}, {''}, {['ab'; 'cd']}, {{'x.gif'}}};
  for k = 1:numel(bad_inputs)
    expect_error(@() imgload(bad_inputs{k}{:}), name_error);
  end
  missing = 'no-such-file.gif';
  expect_error(@() imgload(missing), sprintf('imgload: open err %d on %s', 2, missing));
end

function expect_error(f, want)
  try
    f();
  catch err
    assert(strcmp(err.message, want), 'error "%s", expected "%s"', err.message, want);
    return;
  end
  error('no error, expected "%s"', want);
end

function check_outputs(corpus)
  if isempty(corpus)
    return;
  end
  file = fullfile(corpus, 'wuffs', 'hippopotamus.interlaced.gif');
  [img, map] = imgload(file);
  one = imgload(file);
  assert(isequal(one, img), 'one output differs from two');
  % The same image stored without interlacing decodes to the same matrix.
  assert(isequal(imgload(fullfile(corpus, 'wuffs', 'hippopotamus.regular.gif')), img), ...
         'interlaced and plain images differ');
  % Each call closes its file: many calls in a row keep working.
  for k = 1:200
    again = imgload(file);
  end
  assert(isequal(again, img), 'repeated call differs');
  % A file cut inside the raster still gives the whole image.
  cut = imgload(fullfile(corpus, 'wuffs', 'hippopotamus.interlaced.truncated.gif'));
  assert(isequal(size(cut), size(img)), 'truncated image size');
end

function check_help()
  text = evalc('help imgload');
  assert(~isempty(strfind(text, 'imgload')) && ~isempty(strfind(text, 'colormap')), ...
         'help imgload prints no usable text');
end
