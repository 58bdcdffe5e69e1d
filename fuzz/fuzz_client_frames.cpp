// The server's byte stream as the client reads it: the frame reader (fed in pieces of a size the
// input chooses), then the records the session keeps itself - the login answer, the organisation
// stream, presence and name changes - applied to a real organisation model, whose department
// tree, lists and presentation texts are walked after every record. A hostile server may send
// departments that are their own ancestors, accounts of departments that do not exist, repeated
// IDs and any bytes in any field.

#include "client/core/ClientHelpers.h"
#include "client/core/Router.h"
#include "client/core/organisation/OrganisationModel.h"
#include "client/core/session/FrameReader.h"
#include "common/DateTime.h"
#include "fuzz/FuzzTarget.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

int walk(const OrganisationModel& model, const QModelIndex& parent, int depth) {
    FUZZ_CHECK(depth < 10000);
    int nodes = 0;
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex child = model.index(r, 0, parent);
        FUZZ_CHECK(child.isValid());
        FUZZ_CHECK(model.parent(child) == parent);
        (void)model.data(child, Qt::DisplayRole);
        (void)model.data(child, Qt::ToolTipRole);
        (void)model.data(child, OrganisationModel::PresenceImageRole);
        nodes += 1 + walk(model, child, depth + 1);
    }
    return nodes;
}

void lookAround(const OrganisationModel& model) {
    const int nodes = walk(model, QModelIndex(), 0);
    // Every account is shown at most once; departments may repeat only when IDs repeat.
    FUZZ_CHECK(nodes <= int(model.branchs().size() + model.employees().size()) * 2 + 1);
    for (const Employee& e : model.employees()) {
        (void)OrganisationModel::nodeText(e);
        (void)OrganisationModel::presenceImage(OrganisationModel::employeeState(e));
        const QModelIndex i = model.accountIndex(e.ID);
        if (i.isValid()) FUZZ_CHECK(model.data(i, OrganisationModel::IdRole).toInt() == e.ID);
    }
    (void)model.visibleDepartmentList();
    (void)model.trayHint(QStringLiteral("t"));
    (void)model.myStateLabel([](const QString& s) { return s.size() < 12; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_client_frames";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    FuzzInput in(data, size);
    const size_t piece = size_t(in.byte()) * 8 + 1;
    OrganisationModel model;
    model.setLoginName(QStringLiteral("alice"));
    Router router;
    router.on<skLoginResult>([](const TCBLoginResult& r) {
        (void)r.Result.toString();
        const QUrl url(r.URL.toString().trimmed());
        if (!url.isEmpty()) (void)isWebPageUrlAllowed(url);
    });
    router.on<skSendBranch>([&](const TCBSendBranch& r) { model.appendBranch(r.BranchData); });
    router.on<skSendEmployee>([&](const TCBSendEmployee& r) {
        const int row = model.appendEmployee(r.EmployeeData);
        FUZZ_CHECK(row >= 0 && row < int(model.employees().size()));
        // The stored row keeps no password.
        FUZZ_CHECK(model.employees()[row].Password.isEmpty());
    });
    router.on<skStateChanged>([&](const TCBStateChanged& r) { model.applyStateChange(r); });
    router.on<skNameAndPasswordChanged>(
        [&](const TCBNameAndPasswordChanged& r) { model.applyNameAndPasswordChange(r); });
    router.on<skMsg>([](const TCBMsg& r) {
        (void)fromDayCount(r.SendDateTime);
        (void)r.Content.toString();
    });
    router.on<skSendPlan>([](const TCBPlan& r) {
        (void)fromDayCount(r.BeginDate);
        (void)fromDayCount(r.EndDate);
    });

    int records = 0;
    int echoes = 0;
    FrameReader reader(
        [&](uint8_t code, const QByteArray& record) {
            FUZZ_CHECK(record.size() == recordSize(Direction::ServerToClient, code));
            router.route(code, record);
            ++records;
            if (records % 8 == 0) lookAround(model);
        },
        [&] { ++echoes; });
    while (in.remaining() > 0) {
        const uint8_t* start = in.here();
        const size_t n = in.take(piece);
        reader.feed(QByteArray(reinterpret_cast<const char*>(start), qsizetype(n)));
        FUZZ_CHECK(reader.pendingBytes() <= MaxMessageSize);
    }
    lookAround(model);
    model.markAllDisconnectedAndClear();
    FUZZ_CHECK(model.employees().isEmpty() && model.rowCount() == 0);
    return 0;
}
