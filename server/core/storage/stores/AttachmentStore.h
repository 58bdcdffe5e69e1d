#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Database;

// TFileLink: which saved item names which stored attachment, so the file service can tell who
// may read a stored file. Rows are added when an item is saved (by the item's store, inside its
// transaction) and never changed; a link whose item was deleted or now names another file is
// simply no longer honoured when it is read. Throws DbError when a statement fails.
class AttachmentStore {
public:
    enum ItemType { Message = 1, Plan = 2, Report = 3, Diary = 4, Notice = 5 };
    // Saved before links were recorded: the item's visibility alone decides.
    static constexpr int kBackfilled = -1;

    struct Link {
        QString fileName;
        int itemType = 0;
        int itemId = 0;
        int readerId = 0; // messages: the recipient
        int saverId = 0;  // who saved the item; 0 when unknown
    };

    explicit AttachmentStore(Database& db) : m_db(db) {}

    // Records that the item names `fileName`; nothing for an empty name.
    void link(const QString& fileName, ItemType type, int itemId, int readerId, int saverId);
    // A message row for `toObj` naming `fileName`, saved by the account whose display name is
    // `fromName` (0 when no account has it).
    void linkMessage(const QString& fileName, int toObj, const QString& fromName);
    // The plan's attachment, saved by the plan's assignee (a result that carries a file).
    void linkPlanResult(const QString& fileName, int planId);

    // Every link naming one of `fileNames`.
    std::vector<Link> linksOf(const QStringList& fileNames);

private:
    Database& m_db;
};
