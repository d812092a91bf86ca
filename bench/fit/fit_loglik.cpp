// The log-likelihood of a sample under S1 stable laws, from our density: run.sh
// compares our maximum-likelihood estimate with scipy's on the same sample.
//
//   fit_loglik SAMPLE < lines "label alpha beta location scale"
//
// prints "label logL" for each line (the label is one word).
#include <cstdio>
#include <vector>

#include "stable/stable_fit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fit_loglik SAMPLE < parameter lines\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "r");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<double> x;
    double v;
    while (std::fscanf(f, "%lf", &v) == 1) x.push_back(v);
    std::fclose(f);
    char label[64];
    double a, b, loc1, c;
    while (std::scanf("%63s %lf %lf %lf %lf", label, &a, &b, &loc1, &c) == 5) {
        const double theta[4] = {a, b, stable_loc0_from_s1(a, b, c, loc1), c};
        std::printf("%s %.10f\n", label, stable_loglik(x, theta));
    }
    return 0;
}
