#include "app/app.h"

int main(int argc, char** argv)
{
    return _Main(argc, argv);
}
