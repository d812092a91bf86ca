function build_matlab(outdir)
% BUILD_MATLAB  Builds the four commands as MATLAB MEX files.
%
%   build_matlab           builds into build/matlab below this folder
%   build_matlab(OUTDIR)   builds into OUTDIR
%
%   Run it at the MATLAB prompt (from any folder) with a C++20 compiler set up
%   for mex (GCC or Clang: mex -setup C++). It builds imgload, gifwrite,
%   tailprobe and stablernd, copies each command's help file beside its module
%   and says which folder to add to the path. The source lists are read from
%   the folders, so new source files are picked up.
%
%   Each module is its gateway and its entry, the host interface layer, and
%   the core it needs: the GIF codec with the quantizer for imgload and
%   gifwrite, the stable-law code for tailprobe and stablernd. The layer uses
%   the separate-complex API (mxGetPr, mxGetPi), hence -R2017b.

root = fileparts(mfilename('fullpath'));
if nargin < 1
    outdir = fullfile(root, 'build', 'matlab');
end
if ~exist(outdir, 'dir')
    mkdir(outdir);
end

layer = sources(root, 'interface', 'entry_');   % the entries are per module
gifcore = [sources(root, 'gif', '_gateway'), sources(root, 'quantize', '')];
stablecore = sources(root, 'stable', '_gateway');

% command, gateway, core sources
commands = {
    'imgload',   fullfile('gif', 'imgload_gateway.cpp'),      gifcore
    'gifwrite',  fullfile('gif', 'gifwrite_gateway.cpp'),     gifcore
    'tailprobe', fullfile('stable', 'tailprobe_gateway.cpp'), stablecore
    'stablernd', fullfile('stable', 'stablernd_gateway.cpp'), stablecore
};

options = {'-R2017b', 'CXXFLAGS=$CXXFLAGS -std=c++20', '-DHOST_MATLAB', ...
           ['-I' root], '-outdir', outdir};
for k = 1:size(commands, 1)
    [name, gateway, core] = commands{k, :};
    entry = fullfile(root, 'interface', ['entry_' name '.cpp']);
    fprintf('Building %s\n', name);
    mex(options{:}, '-output', name, entry, fullfile(root, gateway), layer{:}, core{:});
    helpfile = fullfile(root, 'help', [name '.m']);
    if exist(helpfile, 'file')
        copyfile(helpfile, outdir);
    end
end
fprintf('Built into %s\nUse them with: addpath(''%s'')\n', outdir, outdir);
end

function files = sources(root, folder, exclude)
% The .cpp files of one folder, full paths, without those whose name contains
% EXCLUDE (nothing is excluded when it is empty).
found = dir(fullfile(root, folder, '*.cpp'));
names = {found.name};
if ~isempty(exclude)
    names = names(cellfun(@isempty, strfind(names, exclude)));
end
files = cellfun(@(n) fullfile(root, folder, n), names, 'UniformOutput', false);
end
