// Quandorexis: the program's entry point.

#include "shell/WApp.h"

int main(int argc, char** argv)
{
    return RunQuandorexis(argc, argv);
}
