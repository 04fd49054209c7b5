#pragma once

// File and path routines of the framework: command-line parameters, the program's side
// folders, safe deletion of a folder tree, the build text, the locked-file test and the
// test for a new, never saved project. Folder results end with '/'.

#include <string>
#include <string_view>

namespace orva::ORVAFileUtils {

// Takes the next parameter off the front of text: skips characters 1..32 and leading
// pairs of double quotes, then reads up to the next character 0..32 outside double
// quotes; quotes group and are not copied, a missing closing quote runs to the end. text
// is left just behind the parameter. An empty result means the text is exhausted.
std::string NextParam(std::string_view& text);
// The number of parameters after the first (the program path).
int ParamCountOf(std::string_view commandLine);
// Index 0: the running program's own file name (whatever the text says); n > 0: the n-th
// parameter after the program path, or "" when there are fewer.
std::string ParamOf(std::string_view commandLine, int index);

// The canonical form of an existing path (symbolic links resolved, a trailing '/' kept);
// other paths unchanged.
std::string GetLongPathName(const std::string& path);

// <documents>/Tavelorix Projects/<code>/<version>/.
std::string FormatProjectsPath(std::string_view productCode, std::string_view version);

// True when path + '/' begins with folder + '/', letters compared without regard to case.
bool IsSameOrParentPath(std::string_view folder, std::string_view path);

// Deletes the folder with everything in it, unless it is empty, the root, a system folder
// (/bin, /boot, /dev, /etc, /lib, /proc, /sbin, /sys, /usr/bin, /usr/lib, /var/lib) or a
// parent of one, or the home folder or a parent of it; those are refused with false. A
// work folder of the program (ORVAWorkFolders) lets go of its claim afterwards.
bool SafeDeleteTree(const std::string& folder);

// Deletes the project files ("*.KVT") in folder; single failures are ignored.
void DeleteProjectFiles(const std::string& folder);

// <program folder>../Support/, ../Doc/, and ../Help/新特性.htm.
std::string GetSupportPath();
std::string GetDocPath();
std::string GetNewFeaturesPage();

// The program's version as four numbers joined by points.
std::string GetBuildText();

// True when the file cannot be opened for reading (also when it does not exist).
bool IsFileLocked(const std::string& fileName);

// True when the file's own name, trimmed, begins with '~' (a new project's temporary name).
bool IsNewProjectName(const std::string& fileName);

}  // namespace orva::ORVAFileUtils
