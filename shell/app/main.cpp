/*
 * Hands the arguments to runShell and returns its exit code.
 */
#include "app/shell_app.h"

int main(int argc, char** argv) {
    return tn::runShell(argc, argv);
}
