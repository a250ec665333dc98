// The tavora command-line tool.
#include "cli/commands.h"

int main(int argc, char** argv) { return Tavora::Tool::RunTool(argc, argv); }
