% stablernd in Octave: sizes, the seed, option names, the refusals, and the S1
% parameterization as tailprobe estimates it.
function test_stablernd()
  % Sizes: none, m (m x m), m, n and [m n], empty ones included.
  cases = {{}, [1 1]; {4}, [4 4]; {2, 5}, [2 5]; {[3 2]}, [3 2]; {0, 4}, [0 4]; ...
           {[5 0]}, [5 0]; {int32(2), uint8(3)}, [2 3]};
  for k = 1:rows(cases)
    x = stablernd(1.5, 0.5, cases{k, 1}{:});
    assert(size(x), cases{k, 2});
    assert(isa(x, 'double') && isreal(x));
  end

  % The seed repeats the numbers; the size form does not matter; names in any case.
  a = stablernd(1.2, -0.3, 3, 4, 'Seed', 2024);
  assert(isequal(a, stablernd(1.2, -0.3, [3 4], 'SEED', 2024)));
  assert(~isequal(a, stablernd(1.2, -0.3, 3, 4)));  % goes on from the state
  assert(~isequal(a, stablernd(1.2, -0.3, 3, 4, 'Seed', 2025)));
  % Scale and location for alpha ~= 1: c Z + d from the same draws.
  b = stablernd(1.2, -0.3, 3, 4, 'seed', 2024, 'Scale', 3, 'location', -2);
  assert(b, 3 * a - 2, 1e-12 * max(abs(b(:))));

  % alpha = 0.5, beta = 1 lies on the positive half-line, beta = -1 on the negative.
  assert(all(stablernd(0.5, 1, 1000, 1, 'Seed', 1) >= 0));
  assert(all(stablernd(0.5, -1, 1000, 1, 'Seed', 1) <= 0));

  % The refusals, each with its message.
  bad = {
    {}, 'you must give at least 2 input parameters'
    {1.5}, 'you must give at least 2 input parameters'
    {0, 0}, 'alpha must lie in (0, 2]'
    {2.5, 0}, 'alpha must lie in (0, 2]'
    {NaN, 0}, 'alpha must lie in (0, 2]'
    {1.5, -1.5}, 'beta must lie in [-1, 1]'
    {1.5, NaN}, 'beta must lie in [-1, 1]'
    {'x', 0}, 'alpha must be a real scalar'
    {1.5, 1i}, 'beta must be a real scalar'
    {1.5, 0, -1}, 'sizes must be integers from 0 to 2147483647'
    {1.5, 0, 2.5, 2}, 'sizes must be integers from 0 to 2147483647'
    {1.5, 0, [2 NaN]}, 'sizes must be integers from 0 to 2147483647'
    {1.5, 0, 2147483647, 2147483647}, 'the number of values m*n is too large'
    {1.5, 0, [1 2 3]}, 'give the size as m, n or [m n] of real numbers'
    {1.5, 0, 1, 2, 3}, 'give the size as m, n or [m n] of real numbers'
    {1.5, 0, 'Scale', 0}, 'Scale must be a positive finite number'
    {1.5, 0, 'Scale', Inf}, 'Scale must be a positive finite number'
    {1.5, 0, 'Scale'}, 'option ''Scale'' needs a value'
    {1.5, 0, 'Location', NaN}, 'Location must be a finite number'
    {1.5, 0, 'Seed', -1}, 'Seed must be an integer from 0 to 4294967295'
    {1.5, 0, 'Seed', 0.5}, 'Seed must be an integer from 0 to 4294967295'
    {1.5, 0, 'Shape', 1}, 'unknown option ''Shape'''
    {1.5, 0, 'Scale', 2, 3, 4}, 'option names must be ''Scale'', ''Location'' or ''Seed'''
  };
  for k = 1:rows(bad)
    failed = false;
    try
      stablernd(bad{k, 1}{:});
    catch err
      failed = true;
      assert(~isempty(strfind(err.message, ['stablernd : ' bad{k, 2}])), ...
             'case %d: message "%s"', k, err.message);
    end
    assert(failed, 'case %d did not fail', k);
  end
  try
    [p, q] = stablernd(1.5, 0);
    error('two outputs were accepted');
  catch err
    assert(~isempty(strfind(err.message, 'stablernd : there is one output only')), err.message);
  end

  % tailprobe reads stablernd's numbers back in the same parameterization. Quantile
  % estimates from 1e5 values have standard errors near 0.01 (alpha, beta, scale).
  x = stablernd(1.5, 0.5, 100000, 1, 'Seed', 7);
  e = tailprobe(1, x);
  assert(abs(e(1) - 1.5) < 0.06, 'alpha %g', e(1));
  assert(abs(e(2) - 0.5) < 0.08, 'beta %g', e(2));
  assert(abs(e(4) - 1) < 0.04, 'scale %g', e(4));
  x = stablernd(1.5, -0.5, 100000, 1, 'Seed', 8, 'Scale', 2);
  e = tailprobe(1, x);
  assert(abs(e(2) + 0.5) < 0.08, 'beta %g', e(2));
  assert(abs(e(4) - 2) < 0.08, 'scale %g', e(4));
end
