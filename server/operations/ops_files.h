#pragma once
// The documents: the file bytes (transfer service: UploadFile, DownloadFile) and the list entries that name them
// (data service: InserirDocumentos, LeDocumentos). The database copies travel through DownloadFile too.
#include "server/operations/operation_group.h"

namespace kzq {

class FileOps : public OperationGroup
{
public:
    // The path of the database copy registered under that name, empty when there is none (or it expired).
    using BackupCopyPath = std::function<QString(const QString &name)>;

    FileOps(const GroupContext &c, BackupCopyPath backupCopy) : OperationGroup(c), m_backupCopy(std::move(backupCopy))
    {
    }
    void addRoutes(Routes &r);

private:
    Answer UploadFile(const Params &, const CallContext &, const Session &);
    Answer DownloadFile(const Params &, const CallContext &, const Session &);
    Answer InserirDocumentos(const Params &, const CallContext &, const Session &);
    Answer LeDocumentos(const Params &, const CallContext &, const Session &);

    BackupCopyPath m_backupCopy;
};

} // namespace kzq
