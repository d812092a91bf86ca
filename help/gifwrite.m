% GIFWRITE  Write an image or an animation to a GIF file, as imwrite does.
%
%   gifwrite(X, MAP, FILENAME)   the index image X with its colour map MAP
%   gifwrite(RGB, FILENAME)      a true-colour image, reduced to 256 colours
%   gifwrite(I, FILENAME)        uint8 grey levels, or a logical image
%   gifwrite(..., 'gif', NAME, VALUE, ...)   imwrite's format word and options
%
%   The options mean what imwrite's mean (DelayTime in seconds, 0.5 by
%   default; LoopCount the repeats, Inf by default; Location [top left];
%   ScreenSize [height width]), with these differences, kept on purpose so
%   that what imgload and gifread return writes back unchanged:
%     - indices are 0-based in every class: X of doubles holds 0 to
%       size(MAP, 1) - 1, as X of uint8 does (imwrite subtracts 1 from
%       doubles); TransparentColor and BackgroundColor are 0-based too;
%     - MAP holds 0 to 255, not 0 to 1: pass an Octave colour map as
%       round(255 * map) (a map of only 0s and 1s is written as it is, almost
%       black, with a warning);
%     - RGB of doubles holds 0 to 255 (pass uint8(255 * rgb) for 0 to 1), and
%       a height x width image of doubles needs its map (imwrite takes it as
%       grey levels of 0 to 1: pass uint8(255 * I));
%     - true-colour input is written (imwrite refuses it for GIF files);
%       LoopCount, ScreenSize and BackgroundColor are refused with 'append'
%       (imwrite ignores them there, with a warning), and a Comment there is
%       written before the new frames; a Comment is one text (imwrite also
%       takes a cell of lines).
%
%   gifwrite(X, MAP, FILENAME) writes X to the GIF file FILENAME (created, or
%   replaced if it exists):
%     X    a HEIGHT-by-WIDTH matrix, double, uint8 or logical, holding 0-based
%          integer colour-map indices: 0 to size(MAP, 1) - 1, or 0 to 255
%          when MAP has no rows.
%     MAP  an NCOLORS-by-3 matrix, double or uint8, of red, green and blue
%          values, each an integer 0 to 255. NCOLORS is 0 to 256; with 0
%          (MAP = zeros(0, 3)) the file holds no colour table.
%   These are the conventions of imgload, so that
%     [X, map] = imgload('in.gif'); gifwrite(X, map, 'out.gif');
%   writes the same image back.
%
%   gifwrite(I, FILENAME), I a HEIGHT-by-WIDTH uint8 matrix, writes it with a
%   table of 256 grey levels (index k is grey k), as imwrite does; a logical
%   I is written with a black-and-white table (false black, true white).
%
%   gifwrite(RGB, FILENAME) writes the true-colour image RGB, a
%   HEIGHT-by-WIDTH-by-3 array of red, green and blue values (uint8, or
%   double holding integers 0 to 255). It is reduced to at most 256 colours:
%   an image with no more distinct colours than wanted keeps exactly its own
%   colours (in ascending order of their 0xRRGGBB values). Otherwise the
%   colours are chosen from the image's histogram (its exact colours when it
%   has at most 65536, else cells of 4 values a channel with their exact mean
%   colours): a median cut that splits where the squared error falls most,
%   refined by k-means iterations; a table colour whose pixels are mostly one
%   colour takes that colour exactly, so that flat areas (a page, a window)
%   keep theirs. Without dither every pixel gets the table colour nearest to
%   it in squared RGB distance (the lower index on ties), which is what PSNR
%   measures. With dither (the default) the table is chosen with green
%   weighing three times red and blue and dark colours weighing more, about
%   as the eye sees differences, and the pixels are mapped by serpentine
%   Floyd-Steinberg error diffusion that passes errors on (7/8 of them) only
%   where the picture is smooth, however steep its gradients (texture and
%   noise hide the table's steps), drops errors of about 2 levels or less (a
%   flat area next to a table colour stays flat) and bounds the error a pixel
%   takes, so that a smooth gradient comes out smooth, without speckle. The result is the same on any number of threads
%   (OMP_NUM_THREADS).
%
%   From imread, and from Octave's 0-to-1 colours: imread gives an index image
%   of up to 256 colours as uint8 0-based indices, as gifwrite takes them, with
%   a colour map of values 0 to 1, which gifwrite takes as 0 to 255; a
%   true-colour picture comes as uint8 0 to 255 and goes as it is:
%     [X, map] = imread('in.png');  gifwrite(X, round(255 * map), 'out.gif');
%     rgb = imread('photo.jpg');    gifwrite(rgb, 'photo.gif');
%   An image of doubles 0 to 1 (im2double's, or ind2rgb's) is scaled first:
%   gifwrite(uint8(255 * rgb), 'out.gif'). An index image of doubles follows
%   Octave's 1-based convention for them: give X - 1. Indices in uint16 (more
%   than 256 colours) go through the true-colour form:
%   gifwrite(uint8(255 * ind2rgb(X, map)), 'out.gif').
%
%   gifwrite(..., NAME, VALUE, ...) sets options (names in any case), after
%   the format word 'gif' (any case) when it is given:
%     'Comment'           text written as a comment extension, every
%                         character of it (char(0) included); a non-empty
%                         comment makes the file GIF89a. Default: none.
%     'TransparentColor'  the colour index (0 to 255) to mark transparent,
%                         in a graphic control extension. [] or absent: none.
%     'Colors'            the most colours wanted for RGB input, 2 to 256.
%                         Default 256.
%     'Dither'            true (default) or false: map RGB pixels with or
%                         without error diffusion.
%     'Method'            'auto' (default): keep the image's own colours when
%                         there are few enough of them, else the quantizer
%                         described above; 'mediancut': always the median cut
%                         of earlier versions (a histogram of 32 levels a
%                         channel, each colour the centre of its box, mapped
%                         through the boxes), which writes the same bytes as
%                         it always has: faster, and visibly coarser.
%   'Colors', 'Dither' and 'Method' apply to RGB input only and are accepted,
%   and checked, but have no effect with an index image.
%
%   Animations: X of HEIGHT-by-WIDTH-by-1-by-F indices (double, uint8 or
%   logical; uint8 or logical without a map for grey or black-and-white
%   frames) with one MAP for all frames (the global table) or a cell of F
%   maps, one per frame (frames whose map is the first one's use the global
%   table, the others their own local table); or RGB of
%   HEIGHT-by-WIDTH-by-3-by-F. A 4-d input, a cell of maps, or any of these
%   options, writes a GIF89a animation, each frame with its own graphic
%   control extension (a single frame too: the first of a file written frame
%   by frame):
%     'DelayTime'         seconds each frame shows, 0 to 655.35 (stored in
%                         hundredths): one value for all frames or one per
%                         frame. Default 0.5, as in imwrite.
%     'LoopCount'         how many times the animation repeats after it has
%                         played once, as in imwrite: Inf (the default) loops
%                         for ever; 0 plays it once (no looping extension);
%                         N, 1 to 65535, plays it N + 1 times (the count N in
%                         a NETSCAPE2.0 looping extension).
%     'DisposalMethod'    'doNotSpecify' (default), 'leaveInPlace',
%                         'restoreBG' or 'restorePrevious': one name, or a cell
%                         of one per frame.
%     'TransparentColor'  one index for every frame, or a vector of one per
%                         frame, -1 where a frame has none.
%     'Location'          where each frame lies on the screen, [top left] in
%                         pixels from the screen's top left corner (0-based
%                         offsets, as in imwrite): one pair for every frame, or
%                         an F-by-2 matrix of one row per frame. Default [0 0].
%     'ScreenSize'        the logical screen, [height width] (1 to 65535).
%                         Default: the smallest screen that holds every frame
%                         at its Location (the image's size at [0 0]). Every
%                         frame must lie on it. Pixels no frame paints are
%                         the viewer's to show (browsers leave them
%                         transparent; gifread gives them ALPHA false).
%     'BackgroundColor'   the screen's background colour index, 0 to 255
%                         (0-based). Default 0.
%     'Palette'           RGB frames: 'global' (default), one table for all
%                         frames, from all their pixels; 'local', a table
%                         each, from that frame's colours alone (the first
%                         frame's is the global table; a colour of a frame's
%                         table this near one of the frame before's takes
%                         that colour). A pixel whose colour is the same as
%                         in the frame before keeps the colour it showed
%                         there (on a frame's own table: where the table
%                         holds it), dithered or not: a still background
%                         stays still, and 'Optimize' leaves it out. With
%                         'Method', 'mediancut' the frames are quantized as
%                         one tall image (or each alone).
%     'WriteMode'         'overwrite' (default), or 'append': add the frames
%                         after those of the existing GIF file FILENAME (any
%                         complete GIF file, such as one gifwrite wrote, ending
%                         with its trailer). Without a Location the frames must
%                         be the file's screen size; with one, they must lie on
%                         the screen. Frames on a table that is the file's
%                         global one (the same colours in its first entries)
%                         use it; others carry their own table. The file keeps
%                         its loop count, screen and background (LoopCount,
%                         ScreenSize and BackgroundColor are refused with
%                         'append'); a Comment comes before the new frames. A
%                         FILENAME that does not exist is created. The old file
%                         is kept whole until the new one is complete.
%     'Optimize'          true: every frame is written as the smallest
%                         rectangle of it that changes what the screen shows,
%                         its unchanged pixels transparent or their own colour,
%                         each as lets the compressed strings run on, where
%                         that encodes shorter; the frames shown are exactly
%                         the same.
%                         Frames are then drawn in place ('leaveInPlace');
%                         refused with TransparentColor or another
%                         DisposalMethod. A frame on another table than the
%                         frame before, and the first frame appended, are
%                         written whole. Octave's imread refuses such files
%                         (frames of different sizes); gifread, Pillow,
%                         ImageMagick and browsers read them.
%   gifread reads the frames back, gifinfo the delays, disposals, places,
%   tables and loop count. Writing frame by frame, as a MATLAB loop does
%   (imwrite's calls with gifwrite's name, and the map as 0 to 255):
%     gifwrite(X1, map, 'anim.gif', 'gif', 'LoopCount', Inf, 'DelayTime', 0.1);
%     gifwrite(X2, map, 'anim.gif', 'gif', 'WriteMode', 'append', ...
%              'DelayTime', 0.1);
%   (each append copies the file: for many frames, one call with a 4-d X is
%   faster). A first frame written without any animation option is a still
%   image, without a looping extension: frames appended to it play once.
%   Appends to one file from several Octave sessions at once take turns: each
%   reads the file as the one before left it, so that every frame a call
%   reported written is kept (a file replaced in between by another screen
%   size or global table is refused: changed). The file to append to must end
%   with its trailer: bytes after it would be dropped, and such a file is
%   refused (writemode), as one cut off is.
%
%   A still image is not interlaced, and its colour table has a power of two
%   entries (2 to 256), padded with black. An image that would have a single
%   colour is written with a two-entry table: that colour, then black, and
%   every pixel index 0. With 'Method' 'mediancut' every colour is the centre
%   of a box of 8 levels per channel, so a uniform image gets the centre of
%   its box (100 becomes 98, for example). For a 4000x3000 photograph the
%   default quantizer takes about 0.05 s without dither and 0.13 s with it on
%   15 threads (the median cut 0.018 and 0.11 s); bench/README.md describes
%   the quality table against other quantizers that make bench prints.
%
%   The name '>' writes the GIF data to standard output. A FILENAME holding
%   char(0) is refused (no file name can hold it). gifwrite returns nothing.
%
%   Every input is checked before the file is created, and a named file is
%   saved whole or not at all: the data go to a new hidden file in the same
%   folder, which replaces FILENAME only once every byte is written and
%   flushed to the disk. A call that fails at any point (a refused input, a
%   full disk, too little memory to quantize) leaves an existing FILENAME
%   with its old contents, creates no file under a new name, and leaves no
%   temporary file behind. Ctrl-C stops a long write (reading a large image,
%   quantizing, encoding, up to the last moment before the new file takes
%   FILENAME's place) with gifstable:gifwrite:interrupted, FILENAME as it was.
%   The folder must be one the user can write, even to replace a file that
%   is writable: the new file is made beside FILENAME (a folder that cannot
%   be written gives "create err 13 on FILENAME", naming FILENAME, not the
%   new file that could not be made). Writes of one name take turns through
%   a hidden lock file beside it, removed when the write ends. A replaced
%   file is a new file: it keeps the old one's permission bits (and owner,
%   where allowed), but a hard link to the old file keeps the old contents
%   and is no longer the same file; a symbolic link is followed (the file it
%   names is replaced, the link stays); a device or pipe (/dev/null, for
%   example) is written directly, as standard output is, and a named pipe
%   that no process reads is refused (create err 6) rather than written into
%   for nobody.
%
%   Errors: Octave shows each as "gifwrite: MESSAGE". Each carries an
%   identifier gifstable:gifwrite:REASON (err.identifier after
%   try ... catch err), so that a program can tell them apart:
%     nargin, nargout   not enough input arguments / too many output arguments
%     filename          the file name must be a non-empty character string,
%                       and must not hold a NUL character (char(0))
%     options           an option without its value, an unknown option (the
%                       message lists the options), an option name that is
%                       not text
%     comment, transparentcolor, colors, dither, method, delaytime,
%     loopcount, disposalmethod, optimize, palette, writemode, location,
%     screensize, backgroundcolor
%                       a bad value for that option (optimize also: with
%                       TransparentColor or a disposal other than in place;
%                       loopcount, screensize, backgroundcolor also: with
%                       'append'; writemode also: a file to append to that is
%                       cut off or has bytes after its trailer, standard
%                       output, or a device)
%     image             X or RGB of the wrong class or shape, or a height x
%                       width image of doubles without a map
%     size              the image is empty, larger than 65535 pixels in
%                       height or width, or has too many pixels (at most
%                       2147483647); a frame that does not lie on the screen
%                       (ScreenSize, or the file appended to)
%     map               map must be an n x 3 matrix ..., n at most 256; a cell
%                       of maps must hold one map per frame
%     open              open err E on NAME: the file to append to cannot be
%                       opened (E is the system error number; 40: a loop of
%                       symbolic links, 13: it cannot be read)
%     notgif, truncated, badblock, noimage
%                       the file to append to is not a GIF file, or is damaged
%                       before its first image
%     changed           the file to append to changed while it was read (for
%                       the frames' screen size or global table, or it no
%                       longer ends with its trailer)
%     mapvalues         map values must be integers from 0 to 255: an Octave
%                       colour map (0 to 1) is passed as round(255 * map)
%     rgbvalues         RGB values must be integers from 0 to 255: an image
%                       of 0 to 1 is passed as uint8(255 * rgb)
%     index             X must hold integer indices from 0 to
%                       size(map, 1) - 1 ...
%     nomemory          not enough memory for the image, or to quantize
%     create            create err E on NAME: the file cannot be created (E is
%                       the system error number; 21: NAME is a folder; 13:
%                       NAME or its folder cannot be written; 6: a named pipe
%                       that no process reads)
%     interrupted       Ctrl-C; NAME is as it was
%     write             GIF Truncated write (N -> M): a write stored M of N
%                       bytes; GIF write err E: the data could not be written
%                       out (a full disk, for example)
%   and one warning, gifstable:gifwrite:mapscale: a map of doubles that holds
%   only 0s and 1s (a 1 among them) is most likely an Octave colour map of 0
%   to 1; it is written as it is, almost black (warning('off', ID) silences
%   it, warning('error', ID) makes it refuse the call, leaving no file).
%   For instance
%     try
%       gifwrite(X, map, 'out.gif');
%     catch err
%       if strcmp(err.identifier, 'gifstable:gifwrite:write'), ... end
%     end
%
%   Example:
%     X = uint8(mod(magic(8), 4));                 % 0-based indices
%     map = [0 0 0; 255 0 0; 0 160 0; 0 0 255];    % 0 to 255
%     gifwrite(X, map, 'picture.gif', 'Comment', 'four colours');
%     [x, y] = meshgrid(0:255, 0:191);
%     rgb = uint8(cat(3, x, y, 255 - (x + y) / 2));     % a smooth gradient
%     gifwrite(rgb, 'gradient.gif');                  % dithered, without speckle
%     gifwrite(rgb, 'banded.gif', 'Dither', false);   % each pixel its nearest colour
%     gifwrite(rgb, 'old.gif', 'Method', 'mediancut');
%     [X, map] = imgload('gradient.gif');
%     gifwrite(X, map, 'copy.gif', 'Comment', 'a copy', 'TransparentColor', 0);
%     rgb = uint8(255 * rand(64, 64, 3));
%     gifwrite(rgb, 'noise.gif', 'Colors', 16, 'Dither', false);
%     frames = zeros(32, 32, 1, 8, 'uint8');       % a square moving right
%     for k = 1:8
%       frames(13:20, 3 * k - 2 + (0:7), 1, k) = 1;
%     end
%     bw = [255 255 255; 0 0 0];
%     gifwrite(frames, bw, 'anim.gif', 'DelayTime', 0.1, 'Optimize', true);
%     for k = 1:8                                  % the same, frame by frame
%       if k == 1
%         gifwrite(frames(:, :, 1, k), bw, 'loop.gif', 'gif', ...
%                  'LoopCount', Inf, 'DelayTime', 0.1);
%       else
%         gifwrite(frames(:, :, 1, k), bw, 'loop.gif', 'gif', ...
%                  'WriteMode', 'append', 'DelayTime', 0.1);
%       end
%     end
%     isequal(gifread('loop.gif', 'all'), gifread('anim.gif', 'all'))
%
%   See also imgload, gifread, gifinfo.

%!demo
%! % A smooth true-colour ramp reduced to 64 colours with dithering.
%! rgb = uint8(cat(3, repmat(0:255, 64, 1), repmat((0:63)' * 4, 1, 256), 128 * ones(64, 256)));
%! f = [tempname() '.gif'];
%! gifwrite(rgb, f, 'Colors', 64, 'Dither', true);
%! [X, map] = imgload(f);
%! delete(f);
%! printf('%d x %d pixels, %d colours in the table\n', rows(X), columns(X), rows(map));

%!test
%! % An animation of three frames, read back with its delays and loop count.
%! X = uint8(cat(4, [0 1; 1 0], [1 1; 0 0], [2 2; 2 2]));
%! f = [tempname() '.gif'];
%! gifwrite(X, [0 0 0; 255 0 0; 0 0 255], f, 'DelayTime', [0.1 0.2 0.3], 'LoopCount', Inf, 'Optimize', true);
%! Y = gifread(f, 'Frames', 'all');
%! info = gifinfo(f);
%! delete(f);
%! assert(Y, X);
%! assert([info.DelayTime], [10 20 30]);
%! assert(info(1).LoopCount, Inf);
%!test
%! % Frames added one call at a time, the second on a map of its own.
%! f = [tempname() '.gif'];
%! gifwrite(uint8([0 1; 1 0]), [0 0 0; 255 255 255], f, 'LoopCount', Inf);
%! gifwrite(uint8([1 0; 0 1]), [0 0 0; 255 255 255], f, 'WriteMode', 'append', 'DelayTime', 0.5);
%! gifwrite(uint8([1 1; 0 0]), [255 0 0; 0 0 255], f, 'WriteMode', 'append');
%! info = gifinfo(f);
%! rgb = gifread(f, 'Frames', 3);
%! delete(f);
%! assert({info.ColorTable}, {'global', 'global', 'local'});
%! assert([info.DelayTime], [50 50 50]);   % half a second a frame by default
%! assert(squeeze(rgb(1, 1, :))', uint8([0 0 255]));
%!test
%! % A still background stays still in a dithered animation, and 'Optimize'
%! % writes only the moving square.
%! [x, y] = meshgrid(0:79, 0:59);
%! back = uint8(cat(3, 3 * x, 4 * y, 128 + x - y));
%! frames = repmat(back, [1 1 1 5]);
%! for k = 1:5
%!   frames(21:30, 10 * k + (1:10), 1, k) = 255;
%! end
%! f = [tempname() '.gif'];
%! gifwrite(frames, f, 'Optimize', true);
%! Y = gifread(f, 'Frames', 'all', 'Output', 'rgb');
%! info = gifinfo(f);
%! delete(f);
%! still = true(60, 80);
%! still(21:30, 11:60) = false;
%! for k = 2:5
%!   moved = any(Y(:, :, :, k) != Y(:, :, :, k - 1), 3);
%!   assert(! any(moved(still)));
%! end
%! assert(max([info(2:end).FrameHeight]) <= 10);
%! % A MATLAB imwrite loop, ported: the format word, LoopCount Inf, then
%! % frames appended one call at a time; LoopCount counts repeats.
%! f = [tempname() '.gif'];
%! map = [0 0 0; 255 255 255];
%! for k = 1:3
%!   X = uint8(mod((1:4) + k, 2));
%!   if k == 1
%!     gifwrite(X, map, f, 'gif', 'LoopCount', Inf, 'DelayTime', 0.1);
%!   else
%!     gifwrite(X, map, f, 'gif', 'WriteMode', 'append', 'DelayTime', 0.1);
%!   end
%! end
%! info = gifinfo(f);
%! assert([info.DelayTime], [10 10 10]);
%! assert(info(1).LoopCount, Inf);
%! gifwrite(uint8(zeros(2, 2, 1, 2)), map, f, 'LoopCount', 1);   % plays twice
%! assert(gifinfo(f)(1).LoopCount, 1);
%! delete(f);
%!error <DelayTime must be seconds> gifwrite(uint8(zeros(2, 2, 1, 2)), [0 0 0; 1 1 1], [tempname() '.gif'], 'DelayTime', [1 2 3])
%!test
%! % A true-colour image of few colours keeps exactly its own colours.
%! rgb = uint8(zeros(2, 3, 3));
%! rgb(:, :, 1) = [255 0 0; 0 0 255];
%! f = [tempname() '.gif'];
%! gifwrite(rgb, f);
%! [X, map] = imgload(f);
%! delete(f);
%! back = reshape(map(X + 1, :), [2 3 3]);
%! assert(back, double(rgb));
%!test
%! % An index image and its map come back unchanged.
%! f = [tempname() '.gif'];
%! gifwrite(uint8([0 1; 1 0]), [0 0 0; 255 255 255], f, 'Comment', 'two pixels');
%! [X, map] = imgload(f);
%! delete(f);
%! assert(X, [0 1; 1 0]);
%! assert(map, [0 0 0; 255 255 255]);
%!test
%! % imread's index image and 0-to-1 map, converted as the help says.
%! png = [tempname() '.png'];
%! gif = [tempname() '.gif'];
%! imwrite(uint8([0 1 2; 2 1 0]), [0 0 0; 1 0.6 0; 0.2 0.4 1], png);
%! [X, map] = imread(png);
%! gifwrite(X, round(255 * map), gif);
%! [Y, ymap] = imgload(gif);
%! delete(png);
%! delete(gif);
%! assert(Y, double(X));
%! assert(ymap(1:3, :), [0 0 0; 255 153 0; 51 102 255]);
%!error <not enough input arguments> gifwrite(1)
%!error <unknown option> gifwrite([0 1], [0 0 0], [tempname() '.gif'], 'NoSuchOption', 1)
%!test
%! % Errors carry identifiers.
%! try
%!   gifwrite(rand(2), [0 0 0; 1 1 1], [tempname() '.gif']);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'gifstable:gifwrite:index');
%! end
