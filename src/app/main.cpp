/*
 * Starts AppMain only when displayProblem returns an empty text; otherwise prints that text and
 * exits with 1.
 */
#include "app/app.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const QString why = displayProblem(argc, argv);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(why));
        return 1;
    }
    return AppMain(argc, argv);
}
