% TAILPROBE  Stable-law parameters of a sample across aggregation levels.
%
%   [EST, SE] = tailprobe(K, X) estimates the four parameters of an alpha-stable
%   law (alpha, beta, location, scale) from the sample X by McCulloch's quantile
%   method (1986), once for each aggregation level m = 1, 2, ..., K, and gives a
%   standard error for each estimate.
%
%   Inputs:
%     K   the number of levels, a real number truncated toward zero (2.9 gives 2,
%         -0.5 gives 0); it must come out from 0 to 2147483647.
%     X   the sample: a row or column vector of n real doubles (full, not
%         sparse). A complex X is read through its real part.
%
%   Aggregation: at level m the estimation runs on the means of consecutive
%   blocks of m values, x(1:m), x(m+1:2m), ..., round(n/m) blocks in all. When
%   n/m has a fraction of one half or more, the last block has fewer than m
%   values, and its mean is the mean of the values it holds.
%
%   Why levels: the mean of m independent values of a stable law has a stable
%   law with the same alpha and beta. For a sample from a stable law, alpha
%   therefore stays about the same as m grows. A drift of alpha towards 2 says
%   that the tails are not stable (for instance heavy tails with a finite
%   variance, whose block means tend to the normal law).
%
%   Outputs, one row per level (row m is level m):
%     EST  K-by-4: column 1 alpha (about 0.5 to 2), column 2 beta (-1 to 1),
%          column 3 the location, column 4 the scale.
%     SE   K-by-4: the standard errors of the same four estimates, in the same
%          columns: McCulloch's tabulated values for (alpha, |beta|) divided by
%          sqrt(L), L the number of block means, and for the location and the
%          scale multiplied by the estimated scale.
%
%   Method, at each level: q05, q25, q50, q75 and q95 are block means taken at
%   positions round(Q*p) (from 0) of the ascending block means, Q = floor(n/m)
%   the number of complete blocks (a position past the last mean takes the
%   last). The ratios (q95 - q05)/(q75 - q25) and (q95 + q05 - 2 q50)/(q95 - q05)
%   give alpha and beta by interpolation in McCulloch's tables; the first ratio
%   is held to the tables' range, 2.439 to 25 (at or below 2.439 alpha is
%   exactly 2 and beta 0). Two more tables give the scale and the location.
%
%   Parameterization: McCulloch's, the S1 form, with location D and scale C as
%   in his 1986 paper. The characteristic function E exp(i t X) is
%     alpha ~= 1:  exp(-|C t|^alpha (1 - i beta sign(t) tan(pi alpha / 2)) + i D t)
%     alpha == 1:  exp(-|C t| (1 + i beta (2/pi) sign(t) ln|t|) + i D t)
%   This is the form stablernd draws from. alpha = 2 is the normal law with mean
%   D and variance 2 C^2.
%
%   Read the results with care:
%   - For alpha > 1 the location column is the mean of the level's block means,
%     while its standard error comes from the table for the quantile-based
%     location. Near alpha = 1 the mean varies much more than that, so there
%     the standard error understates its spread.
%   - Where alpha comes out at 2, beta has no effect on the law: beta is set to
%     0 and its standard error is the table's 999999 divided by sqrt(L),
%     meaning beta is not identified.
%   - With alpha at or near 1 and beta not 0 the location becomes very large:
%     the S1 form's tan(pi alpha / 2) is unbounded at alpha = 1.
%   - A row is NaN where its level has nothing to estimate from: no block mean
%     at all (m more than 2n, or an empty X), or q95 = q05 (for instance a
%     constant sample, or a level with a single block mean). q75 = q25 with
%     q95 > q05 gives a scale of 0.
%   - NaN values in X are not removed: they make NaN block means, which the
%     sort leaves in place. Remove them first.
%
%   Example:
%     x = stablernd(1.5, 0.5, 100000, 1, 'Seed', 1);
%     [est, se] = tailprobe(10, x);
%     est(:, 1)'            % about 1.5 at every level
%     t = randn(100000, 1) ./ sqrt(sum(randn(100000, 3) .^ 2, 2) / 3);
%     e = tailprobe(10, t);  % Student t, 3 degrees of freedom: finite variance,
%                            % and alpha rises from about 1.5 towards 2
%     plot(1:10, est(:, 1), 1:10, e(:, 1));
%
%   Errors (the texts the command stops with, and when):
%     "tailprobe : you must give 2 input parameters"
%         not exactly two inputs
%     "MatrixGetScalar : matrix must be numeric"
%         K is not numeric
%     "tailprobe : the number of levels must be a finite number from 0 to 2147483647"
%         K is empty, NaN or infinite, or out of that range once truncated
%     "MatrixGetPr : Matrix is not numeric"
%         X is not numeric
%     "MatrixGetPr : Matrix must be a full double matrix"
%         X is single, integer or sparse: give double(full(X))
%     " tailprobe : The dimension of the first input must be  n*1 or 1*n"
%         X is not a row or a column (the message means X, the second input)
%     "tailprobe : not enough memory for the block means of the sample"
%         no room for the working storage (two buffers of n values)
%     A K so large that the K-by-4 outputs cannot be made ends with the host's
%     own out-of-memory error.
%
%   See also stablernd.

%!demo
%! % Stable numbers: alpha stays near 1.7 at every level.
%! x = stablernd(1.7, 0, 1e5, 1, 'Seed', 1);
%! [est, se] = tailprobe(5, x)

%!test
%! [est, se] = tailprobe(3, randn(1000, 1));
%! assert(size(est), [3 4]);
%! assert(size(se), [3 4]);
%! e5 = tailprobe(5, randn(1000, 1));
%! assert(size(e5), [5 4]);
%!test
%! % Rows do not depend on K.
%! x = stablernd(1.5, 0, 500, 1, 'Seed', 3);
%! a = tailprobe(3, x);
%! b = tailprobe(5, x);
%! assert(a, b(1:3, :));
%!test
%! [est, se] = tailprobe(0, randn(10, 1));
%! assert(size(est), [0 4]);
%! assert(size(se), [0 4]);
%!error <you must give 2 input parameters> tailprobe(1)
%!error <must be  n\*1 or 1\*n> tailprobe(1, ones(2))
%!error <Matrix must be a full double matrix> tailprobe(1, single([1 2 3]))
