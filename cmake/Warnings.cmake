# Warnings, set per target. Our own product code (the cores, the layer, the
# gateways and the test host) builds with the stricter set, which finds real
# faults there (shadowed names, narrowing and sign changes of sizes and indices);
# tests and benchmarks with the common one. WERROR=ON (CI) makes either an error.
option(WERROR "Treat warnings in our own code as errors" OFF)

set(PRODUCT_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
set(TEST_WARNINGS -Wall -Wextra)
if(WERROR)
  list(APPEND PRODUCT_WARNINGS -Werror)
  list(APPEND TEST_WARNINGS -Werror)
endif()

function(product_warnings target)
  target_compile_options(${target} PRIVATE ${PRODUCT_WARNINGS})
endfunction()

function(test_warnings target)
  target_compile_options(${target} PRIVATE ${TEST_WARNINGS})
endfunction()
