function bench_memory(what, arg, images_dir)
% BENCH_MEMORY  Peak resident memory of one command call, for one case.
%
%   bench_memory("imgload", NAME, IMAGES_DIR)  [X, map] = imgload(NAME.gif)
%   bench_memory("imread", NAME, IMAGES_DIR)   [X, map] = imread(NAME.gif)
%   bench_memory("probe", NAME, IMAGES_DIR)    mex_output_probe with the sizes of
%                                              NAME.gif: the host's own share
%   bench_memory("tailprobe", N)               [est, se] = tailprobe(10, x), x
%                                              randn(N, 1) made beforehand; with
%                                              OMP_NUM_THREADS=1 the figures are
%                                              mem/tailprobe-1t/N/...
%
% Run it in a fresh Octave for each case: memory that an earlier case freed
% and the allocator kept would hide part of this one's peak. After warming the
% command up on a tiny input, the peak-resident mark is reset (writing 5 to
% /proc/self/clear_refs), the resident size noted, the call made, and the mark
% read again. Prints "mem/<what>/<arg>/peak<TAB>bytes" (the rise of the mark
% over the resident size before the call, so the outputs are in it) and
% "mem/<what>/<arg>/budget<TAB>bytes": outputs + the working storage the
% command may hold (the pixel buffer; n + 1 doubles for tailprobe on one
% thread, 2n + 1 on several) + 1 MiB.
  switch (what)
    case {"imgload", "imread"}
      reader = str2func(what);
      file = fullfile(images_dir, [arg ".gif"]);
      [X, map] = reader(fullfile(images_dir, "tiny.gif"));
      clear X map
      reset_peak();
      before = status_bytes("VmRSS");
      [X, map] = reader(file);
      peak = status_bytes("VmHWM") - before;
      outputs = numel(X) * 8 + numel(map) * 8;
      budget = outputs + numel(X) + 2^20;
    case "probe"
      [h, w, ncolors] = gif_sizes(fullfile(images_dir, [arg ".gif"]));
      [X, map] = mex_output_probe(1, 1, 1);
      clear X map
      reset_peak();
      before = status_bytes("VmRSS");
      [X, map] = mex_output_probe(h, w, ncolors);
      peak = status_bytes("VmHWM") - before;
      outputs = numel(X) * 8 + numel(map) * 8;
      budget = outputs + 2^20;
    case "tailprobe"
      n = arg;
      if (ischar(n))
        n = str2double(n);
      end
      randn("state", 5);
      x = randn(n, 1);
      [e, s] = tailprobe(10, x(1:100));
      clear e s
      reset_peak();
      before = status_bytes("VmRSS");
      [e, s] = tailprobe(10, x);
      peak = status_bytes("VmHWM") - before;
      if (strcmp(getenv("OMP_NUM_THREADS"), "1"))
        budget = (numel(e) + numel(s)) * 8 + (n + 1) * 8 + 2^20;
        what = "tailprobe-1t";
      else
        budget = (numel(e) + numel(s)) * 8 + (2 * n + 1) * 8 + 2^20;
      end
      arg = sprintf("%d", n);
    otherwise
      error("bench_memory: unknown case %s", what);
  end
  printf("mem/%s/%s/peak\t%d\n", what, arg, peak);
  printf("mem/%s/%s/budget\t%d\n", what, arg, budget);
end

% Screen size and global table size from the header: the images of the set are
% one full-screen image each, with a global colour table only.
function [h, w, ncolors] = gif_sizes(file)
  fid = fopen(file, "rb");
  head = fread(fid, 13, "uint8")';
  fclose(fid);
  w = head(7) + 256 * head(8);
  h = head(9) + 256 * head(10);
  ncolors = 0;
  if (bitand(head(11), 128))
    ncolors = 2 ^ (bitand(head(11), 7) + 1);
  end
end

function reset_peak()
  fid = fopen("/proc/self/clear_refs", "w");
  if (fid < 0)
    error("bench_memory: cannot reset the peak mark (/proc/self/clear_refs)");
  end
  fprintf(fid, "5");
  fclose(fid);
end

function v = status_bytes(key)
  text = fileread("/proc/self/status");
  tok = regexp(text, [key ":\\s*(\\d+) kB"], "tokens", "once");
  v = str2double(tok{1}) * 1024;
end
