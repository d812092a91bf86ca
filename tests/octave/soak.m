% The long soak, run by hand (make test runs test_soak with 1000 calls):
%
%   MEX_DIR=build/release/mex GIF_CORPUS=<corpus folder> \
%     octave-cli --no-history tests/octave/soak.m [calls]
%
% calls defaults to 10000. Prints the descriptor counts and resident memory
% after the warm-up, half way and at the end; exits 1 when they grew. The
% soak's failed writes need a file size limit (a full disk): started without
% one, it runs itself again under one.
1;
args = argv();
n = 10000;
if ~isempty(args) && ~isempty(str2double(args{end})) && ~isnan(str2double(args{end}))
  n = str2double(args{end});
end
if isempty(regexp(fileread('/proc/self/limits'), 'Max file size\s+\d', 'once'))
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  status = system(sprintf('sh -c "trap '''' XFSZ && ulimit -f 2048 && exec \\"\\$0\\" \\"\\$@\\"" "%s" --no-history "%s" %d', ...
                          octave, mfilename('fullpathext'), n));
  exit(status);
end
addpath(getenv('MEX_DIR'));
addpath(fileparts(mfilename('fullpath')));
tic;
try
  f = test_soak(n);
  status = 0;
catch err
  printf('soak: FAILED: %s\n', err.message);
  exit(1);
end
printf('soak: %d calls in %.1f s\n', f.calls, toc);
printf('  open descriptors (warm, half, end): %d %d %d\n', f.fds);
printf('  resident memory kB (warm, half, end): %d %d %d\n', f.rss_kb);
exit(status);
