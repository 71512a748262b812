#pragma once

class CCliArgs;

// "groups download HOST": the newsgroup list download, reached from the groups command.
int RunGroupsDownload(CCliArgs& args);
