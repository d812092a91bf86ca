% STABLERND  Random numbers from an alpha-stable law.
%
%   X = stablernd(ALPHA, BETA) returns one variate of the stable law with
%   characteristic exponent ALPHA (0 < ALPHA <= 2), skewness BETA
%   (-1 <= BETA <= 1), scale 1 and location 0.
%   X = stablernd(ALPHA, BETA, M, N) or stablernd(ALPHA, BETA, [M N]) returns an
%   M-by-N matrix; stablernd(ALPHA, BETA, M) an M-by-M one. Sizes are integers
%   from 0 upwards. The matrix is filled in column order by successive draws.
%
%   The law is given in the S1 form, the parameterization that tailprobe
%   estimates: numbers drawn with stablernd(ALPHA, BETA) are estimated by
%   tailprobe as ALPHA and BETA with scale 1 and location 0. With scale C and
%   location D the characteristic function E exp(i t X) is
%
%     ALPHA ~= 1:  exp(-|C t|^ALPHA (1 - i BETA sign(t) tan(pi ALPHA / 2)) + i D t)
%     ALPHA == 1:  exp(-|C t| (1 + i BETA (2/pi) sign(t) ln|t|) + i D t)
%
%   ALPHA = 2 is the normal law with mean D and variance 2 C^2 (BETA has no
%   effect); ALPHA = 1, BETA = 0 the Cauchy law; ALPHA = 1/2, BETA = 1 the Levy
%   law. BETA > 0 makes the right tail the heavier one. For BETA ~= 0 the S1 form
%   is not continuous in ALPHA at 1: as ALPHA nears 1 the bulk of the law moves
%   off towards infinity, since tan(pi ALPHA / 2) is unbounded there.
%
%   Options, given as name-value pairs after the sizes (names in any case):
%     'Scale', C      scale C > 0 (default 1)
%     'Location', D   location D, finite (default 0)
%     'Seed', S       seeds the generator with S (an integer from 0 to
%                     4294967295) before drawing, so that a run can be repeated.
%                     Without it the numbers go on from the generator's current
%                     state, which is shared by everything in the process that
%                     uses it.
%
%   The variates are made by the method of Chambers, Mallows and Stuck from
%   the process's drand48 generator.
%
%   Errors (the command stops with a message starting "stablernd : "):
%   fewer than two inputs or more than one output; ALPHA outside (0, 2] or BETA
%   outside [-1, 1] (NaN included); a parameter that is not a real scalar; sizes
%   that are negative, not integers, above 2147483647, or whose product is too
%   large (a matrix the host cannot allocate is reported by the host); a size
%   given other than as M, N or [M N]; an option name that is unknown or not
%   text; an option without its value; a scale that is not positive and finite;
%   a location that is not finite; a seed that is not an integer in range.
%
%   Example:
%     x = stablernd(1.5, 0.5, 100000, 1, 'Scale', 2, 'Seed', 42);
%     est = tailprobe(1, x)    % near [1.5 0.5 0 2]
%
%   See also tailprobe.

%!demo
%! % Five numbers from S1(1.5, 0.5), repeatable with the seed.
%! x = stablernd(1.5, 0.5, 1, 5, 'Seed', 7)

%!test
%! a = stablernd(1.2, 0.3, 3, 4, 'Seed', 5);
%! b = stablernd(1.2, 0.3, [3 4], 'Seed', 5);
%! assert(size(a), [3 4]);
%! assert(a, b);
%!test
%! % alpha = 2 is normal with variance 2 (scale 1), whatever beta.
%! x = stablernd(2, 0.7, 1e5, 1, 'Seed', 11);
%! assert(var(x), 2, 0.05);
%!error <stablernd :> stablernd(3, 0)
%!error <stablernd :> stablernd(1.5, 2)
