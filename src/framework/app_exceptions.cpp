/*
 * Builds the complete message of each exception here from a fixed text and the file name before
 * the base class gets it.
 */
#include "framework/app_exceptions.h"

#include "base/format.h"

namespace orva {

EORVAFileNotOpenException::EORVAFileNotOpenException() : EORVAAppException(kMsgFileNotOpen) {}

EORVAFileNotExistException::EORVAFileNotExistException(const std::string& fileName)
    : EORVAAppException(base::Format(kMsgFileNotExist, {fileName})) {}

EORVAFileBadFormatException::EORVAFileBadFormatException(const std::string& fileName)
    : EORVAAppException(base::Format(kMsgFileBadFormat, {fileName})) {}

// The detail is appended after formatting, so a '%' in it is not read as a placeholder.
EORVAFileBadFormatException::EORVAFileBadFormatException(const std::string& fileName,
                                                         const std::string& detail)
    : EORVAAppException(base::Format(kMsgFileBadFormat, {fileName}) + "：" + detail) {}

}  // namespace orva
