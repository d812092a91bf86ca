% Installs the gifstable tarball into a throwaway package prefix, loads it and
% calls each command once; exits 1 on the first failure. Run by run.sh:
%   octave-cli check_package.m <tarball> <prefix folder> <source root>
1;

function check(ok, varargin)
  if ! ok
    error('package check failed: %s', sprintf(varargin{:}));
  end
end

% A tiny GIF built from its bytes: 3 x 2 pixels, 2 colours, rows [0 1 1; 1 0 0].
function write_tiny_gif(name)
  bytes = [double('GIF89a'), 3 0 2 0, 128 0 0, 10 20 30, 40 50 60, ...
           44, 0 0 0 0, 3 0 2 0, 0, 2, 3, 68 14 80, 0, 59];
  fid = fopen(name, 'wb');
  check(fid >= 0, 'cannot write %s', name);
  fwrite(fid, bytes, 'uint8');
  fclose(fid);
end

args = argv();
[tarball, prefix, root] = deal(args{end-2:end});
% Every command of the list the builds read (name, core, gateways per line).
cmds = regexp(fileread(fullfile(root, 'cmake', 'commands.txt')), '(?m)^\s*([a-z]\w*)', 'tokens');
cmds = cellfun(@(t) t{1}, cmds, 'UniformOutput', false);

try
  % Both lists are redirected: run as root, pkg would install globally and
  % write Octave's own global list otherwise.
  pkg('prefix', prefix, prefix);
  pkg('local_list', fullfile(prefix, 'octave_packages'));
  pkg('global_list', fullfile(prefix, 'global_packages'));
  pkg('install', '-local', tarball);
  pkg('load', 'gifstable');
  loc = pkg('list');
  check(numel(loc) == 1 && strcmp(loc{1}.name, 'gifstable') && strcmp(loc{1}.version, '1.0.0') ...
        && strncmp(loc{1}.dir, prefix, numel(prefix)), 'gifstable 1.0.0 is not listed in %s', prefix);

  % describe reads DESCRIPTION and INDEX back.
  about = evalc('pkg describe -verbose gifstable');
  for k = 1:numel(cmds)
    check(! isempty(strfind(about, cmds{k})), 'pkg describe does not list %s', cmds{k});
  end
  check(! isempty(strfind(about, 'gifstable_demo')), 'pkg describe does not list gifstable_demo');

  % news and citation print the package's NEWS and CITATION.
  news_text = evalc('news gifstable');
  check(! isempty(strfind(news_text, 'gifstable 1.0.0')), 'news gifstable does not tell of 1.0.0');
  cite_text = evalc('citation gifstable');
  check(! isempty(strfind(cite_text, 'McCulloch')) && ! isempty(strfind(cite_text, '@misc{gifstable')), ...
        'citation gifstable does not cite the estimator and the package');

  % Each command is the installed module, with its help file (when the source
  % tree has one) beside it, where help and test look for it.
  for k = 1:numel(cmds)
    cmd = cmds{k};
    where = which(cmd);
    check(strncmp(where, prefix, numel(prefix)) && strcmp(where(end-3:end), '.mex'), ...
          '%s resolves to "%s", not to the installed module', cmd, where);
    if exist(fullfile(root, 'help', [cmd '.m']), 'file')
      check(exist(fullfile(fileparts(where), [cmd '.m']), 'file') == 2, ...
            'help file of %s is not beside its module', cmd);
      check(! isempty(get_help_text(cmd)), 'help %s finds no text', cmd);
    end
  end

  % One call each, checking what it returns: a GIF made from its bytes, a
  % write and read back, and the two stable-law commands.
  write_tiny_gif('tiny.gif');
  [X, map] = imgload('tiny.gif');
  check(isa(X, 'double') && isequal(X, [0 1 1; 1 0 0]), 'imgload: wrong image');
  check(isa(map, 'double') && isequal(map, [10 20 30; 40 50 60]), 'imgload: wrong colour map');

  Y = [0 1 2 3; 3 2 1 0; 1 1 2 2];
  ymap = [0 0 0; 255 0 0; 0 255 0; 0 0 255];
  gifwrite(Y, ymap, 'out.gif');
  [Z, zmap] = imgload('out.gif');
  check(isequal(Z, Y) && isequal(zmap(1:4, :), ymap), 'gifwrite: imgload reads back another image');
  info = gifinfo('tiny.gif');
  check(numel(info) == 1 && info.FrameWidth == 3 && info.FrameHeight == 2, 'gifinfo: wrong description');
  [F, fmap, alpha] = gifread('tiny.gif');
  check(isequal(F, uint8(X)) && isequal(fmap, map) && all(alpha(:)), 'gifread: wrong frame');

  randn('state', 1);
  [est, se] = tailprobe(2, randn(100, 1));
  check(isequal(size(est), [2 4]) && isequal(size(se), [2 4]), 'tailprobe: results are not 2 x 4');
  check(all(isfinite(est(:))) && all(isfinite(se(:))), 'tailprobe: results not finite');
  check(all(est(:, 1) >= 0.5 & est(:, 1) <= 2) && all(abs(est(:, 2)) <= 1) && all(est(:, 4) > 0), ...
        'tailprobe: estimates out of range');

  R = stablernd(1.5, 0, 2, 2);
  check(isa(R, 'double') && isreal(R) && isequal(size(R), [2 2]) && all(isfinite(R(:))), ...
        'stablernd: not a finite real 2 x 2 matrix');
  % The demo from the installed package, with no arguments and no display:
  % its pictures go to a temporary folder that it names.
  check(strncmp(which('gifstable_demo'), prefix, numel(prefix)), 'gifstable_demo is not the installed demo');
  said = evalc('gifstable_demo');
  where = regexp(said, 'The pictures are in (\S+)', 'tokens', 'once');
  check(! isempty(where), 'the demo names no picture folder; it said:\n%s', said);
  for name = {'imgload.png', 'gifwrite.png', 'tailprobe.png'}
    png = fullfile(where{1}, name{1});
    check(exist(png, 'file') == 2, 'the demo wrote no %s', png);
    check(size(imread(png), 1) > 100, '%s is not a picture', png);
  end
  check(exist(fullfile(where{1}, 'written.gif'), 'file') == 2, 'the demo wrote no GIF');
  confirm_recursive_rmdir(false);
  rmdir(where{1}, 's');
catch err
  printf('package test FAILED: %s\n', err.message);
  exit(1);
end
printf('package test: installed, loaded, all commands, news, citation and the demo checked\n');
exit(0);
