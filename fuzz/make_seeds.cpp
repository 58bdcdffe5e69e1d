// Writes the seed inputs of the fuzz targets into a folder (one sub-folder per target): records
// as the programs build them - a client's login and requests, the server's login stream and
// pushes, the UDP requests, file-service sessions, a Server.ini, an import file, the client's
// message history as it writes it, and the server's discovery answer as it reaches a client.
//
//   velmora-fuzz-seeds fuzz/corpus

#include "client/core/inbox/HistoryFile.h"
#include "common/Commands.h"
#include "common/DateTime.h"
#include "common/Global.h"
#include "server/core/config/ServerConfig.h"
#include "server/core/udp/UdpAnswers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Output root for every seed; main sets it before any generator runs, because write() joins each
// target sub-folder onto it.
QString g_out;

// Each call re-runs mkpath for the target's sub-folder (a no-op once it exists) and overwrites any
// seed file of the same name.
void write(const char* target, const char* name, const QByteArray& bytes) {
    QDir(g_out).mkpath(QString::fromLatin1(target));
    QFile f(QDir(g_out).filePath(
        QStringLiteral("%1/%2").arg(QString::fromLatin1(target), QString::fromLatin1(name))));
    // Any failed open or short write ends the whole program with status 1, so a run that returns 0
    // has written every seed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// Stream seeds start with the piece-size byte of the framing targets: 0 feeds one byte at a
// time, 255 the whole stream at once.
QByteArray stream(uint8_t piece, const QByteArray& bytes) {
    // With the server-frames target's formula piece*8+1, a byte of 0 reads 1 byte at a time, 20
    // reads 161, 64 reads 513 and 255 reads 2041.
    return QByteArray(1, char(piece)) + bytes;
}

// Shared timestamp for the plan, the message, the log, the work record and the history seeds.
const double kNow = toDayCount(QDateTime(QDate(2026, 12, 13), QTime(9, 30)));

TCBPlan plan() {
    TCBPlan p{};
    p.id = 17;
    p.FromID = 1;
    p.ToID = 4;
    p.isNew = 1;
    p.DeptName.assign(QStringLiteral("技术部"));
    p.ToName.assign(QStringLiteral("张伟"));
    p.FromName.assign(QStringLiteral("王芳"));
    p.CreateDate = kNow;
    p.BeginDate = kNow;
    p.PlanDate = kNow + 3;
    p.Title.assign(QStringLiteral("季度报表整理"));
    p.PlanText.assign(QStringLiteral("整理第四季度的销售报表并提交"));
    return p;
}

TCBMsg message() {
    TCBMsg m{};
    m.id = 301;
    m.FromObj.assign(QStringLiteral("王芳"));
    m.toObj = 4;
    m.SendDateTime = kNow;
    m.Title.assign(QStringLiteral("会议通知"));
    m.Content.assign(QStringLiteral("下午三点在三楼会议室开会，请准时参加。"));
    m.TrueFileName.assign(QStringLiteral("议程.docx"));
    m.FileName.assign(QStringLiteral("m20261213093000123"));
    return m;
}

void serverFrames() {
    // The login frame is built once and reused as the opening of the "session" and "unknown-code"
    // streams.
    const auto login = [] {
        TCBLogin l{};
        l.LoginName.assign(QStringLiteral("alice"));
        l.Password.assign(QStringLiteral("secret-1"));
        l.State.assign(QStringLiteral("联机"));
        l.LocalIP.assign(QStringLiteral("127.0.0.1"));
        l.LocalPort = 40123;
        l.MACNO.assign(QStringLiteral("00-11-22-33-44-55"));
        l.Version = Ver;
        return encodeToServer<skLogin>(l);
    }();
    TCBStateChanged s{};
    s.ID = 4;
    s.State.assign(QStringLiteral("忙碌"));
    TCBOnLineCheck hb{};
    hb.Seq = 3;
    TCBDelMsg del{};
    del.id = 301;
    TCBLog log{};
    log.Title.assign(QStringLiteral("周报"));
    // The log text is copied as UTF-8 bytes, and Length is that byte count rather than the
    // character count.
    const QByteArray content = QStringLiteral("本周完成了报表整理。").toUtf8();
    std::memcpy(log.Content, content.constData(), size_t(content.size()));
    log.Length = int32_t(content.size());
    log.LogDate = kNow;
    log.TypeID = 1;
    TCBWork work{};
    work.Title.assign(QStringLiteral("日记"));
    work.Length = 4;
    std::memcpy(work.Content, "abcd", 4);
    work.WorkDate = kNow;
    TCBBoardMSG board{};
    board.Title.assign(QStringLiteral("放假通知"));
    board.Length = 2;
    std::memcpy(board.Content, "ok", 2);
    TCBQueryPlan q{};
    q.Title.assign(QStringLiteral("报表"));
    q.BeginDate1 = DateRangeOff;
    TCBQueryCon con{};
    con.DeptName.assign(QStringLiteral("技术部"));
    TCBChangeNameAndPassword change{};
    change.ID = 4;
    change.Name.assign(QStringLiteral("张伟"));
    change.Password.assign(QStringLiteral("new-pass"));

    write("server_frames", "login", stream(255, login));
    write("server_frames", "login-bytewise", stream(0, login));
    // A login followed by five record-carrying frames and one skDeptPlan frame with no record, fed
    // 161 bytes per read, so frame edges fall inside reads.
    write("server_frames", "session",
          stream(20, login + encodeToServer<skStateChanged>(s) + encodeToServer<skOnlineCheck>(hb) +
                         encodeToServer<skSendMsg>(message()) + encodeToServer<skDelMsg>(del) +
                         encodeToServer<skDeptPlan>()));
    // The same plan record goes out under three codes, so each code's decoder and cleaning see
    // identical bytes.
    write("server_frames", "plans",
          stream(255, encodeToServer<skSendPlan>(plan()) + encodeToServer<skUpdatePlan>(plan()) +
                          encodeToServer<skPlanInfo>(plan()) + encodeToServer<skQueryPlan>(q)));
    // skQueryLog reuses the log record, so its frame carries a TCBLog image.
    write("server_frames", "reports",
          stream(64, encodeToServer<skLog>(log) + encodeToServer<skQueryLog>(log) +
                         encodeToServer<skWork>(work) + encodeToServer<skSendBoardMsg>(board) +
                         encodeToServer<skQueryCon>(con) + encodeToServer<skChangeNameAndPassword>(change)));
    // A lone byte 7 follows a complete login frame, and the frames target stops the run at the
    // first code the framer reports as unknown.
    write("server_frames", "unknown-code", stream(255, login + QByteArray(1, char(7))));
}

void clientFrames() {
    TCBLoginResult r{};
    r.IsLogin = 1;
    r.ServerFtp = 1;
    r.ClientFtp = 1;
    r.Result.assign(QStringLiteral("登录成功"));
    r.URL.assign(QStringLiteral("http://127.0.0.1/portal"));
    r.fptPort = 223;
    // org accumulates the login result, then three branch frames and three employee frames, in
    // that order.
    QByteArray org = encodeToClient<skLoginResult>(r);
    const QStringList depts = {QStringLiteral("总部"), QStringLiteral("技术部"), QStringLiteral("销售部")};
    for (int i = 0; i < depts.size(); ++i) {
        TCBSendBranch b{};
        b.Current = i + 1;
        b.Count = int32_t(depts.size());
        b.BranchData.ID = i + 1;
        // The first department is the root (parent 0), and the other two hang under it.
        b.BranchData.ParentID = i == 0 ? 0 : 1;
        b.BranchData.Name.assign(depts[i]);
        org += encodeToClient<skSendBranch>(b);
    }
    const QStringList logins = {QStringLiteral("boss"), QStringLiteral("alice"), QStringLiteral("bob")};
    const QStringList names = {QStringLiteral("王芳"), QStringLiteral("张伟"), QStringLiteral("李娜")};
    for (int i = 0; i < logins.size(); ++i) {
        TCBSendEmployee e{};
        e.Current = i + 1;
        e.Count = int32_t(logins.size());
        e.EmployeeData.ID = i + 1;
        // The first employee sits in department 1 with level 3, and the other two sit in
        // department 2 with level 0.
        e.EmployeeData.BranchID = i == 0 ? 1 : 2;
        e.EmployeeData.seq = i;
        e.EmployeeData.LoginName.assign(logins[i]);
        e.EmployeeData.Name.assign(names[i]);
        e.EmployeeData.State.assign(i == 2 ? QStringLiteral("断开") : QStringLiteral("联机"));
        e.EmployeeData.LevelID = i == 0 ? 3 : 0;
        e.EmployeeData.SendID = 1;
        org += encodeToClient<skSendEmployee>(e);
    }
    TCBStateChanged s{};
    s.ID = 3;
    s.State.assign(QStringLiteral("开会中"));
    TCBNameAndPasswordChanged n{};
    n.ID = 2;
    n.Name.assign(QStringLiteral("张伟伟"));
    // skOnlineCheck is encoded with no record, unlike the server-bound heartbeat above.
    const QByteArray after = encodeToClient<skStateChanged>(s) + encodeToClient<skOnlineCheck>() +
                             encodeToClient<skNameAndPasswordChanged>(n) + encodeToClient<skMsg>(message()) +
                             encodeToClient<skSendPlan>(plan());
    write("client_frames", "login-stream", stream(255, org + after));
    write("client_frames", "login-stream-bytewise", stream(0, org + after));
    // A department that is its own grandparent.
    TCBSendBranch a{}, b{};
    // a and b point at each other as parents (5 → 6 → 5); b is a copy of a with only Current, ID
    // and ParentID changed.
    a.Current = 1;
    a.Count = 2;
    a.BranchData.ID = 5;
    a.BranchData.ParentID = 6;
    a.BranchData.Name.assign(QStringLiteral("甲"));
    b = a;
    b.Current = 2;
    b.BranchData.ID = 6;
    b.BranchData.ParentID = 5;
    // org.mid(1 + sizeof(TCBLoginResult)) skips org's first frame (code byte plus login-result
    // record), so the original branches and employees follow the cycle without a second login
    // result.
    write("client_frames", "department-cycle",
          stream(255, encodeToClient<skLoginResult>(r) + encodeToClient<skSendBranch>(a) +
                          encodeToClient<skSendBranch>(b) + org.mid(1 + int(sizeof(TCBLoginResult)))));
    // Four leading bytes come before the normal pushes, fed 25 bytes per read (3*8+1).
    write("client_frames", "unknown-codes", stream(3, QByteArray("\x07\x08\x00\x06", 4) + after));
}

void udp() {
    write("udp_datagram", "server", QByteArray(1, char(skServer)));
    write("udp_datagram", "build-file", QByteArray(1, char(skBuildFile)));
    // A state-change code followed by 27 filler bytes.
    write("udp_datagram", "old-client", QByteArray(1, char(skStateChanged)) + QByteArray(27, 'x'));
    // Against the 3,000-byte package the UDP target writes, offset 0 starts the file, 2048 lies in
    // the middle and 2999 leaves one byte.
    for (const qint64 offset : {qint64(0), qint64(2048), qint64(2999)}) {
        TCBUpdateFile u{};
        u.FileSize = 3000;
        u.CurentSize = offset;
        QByteArray d(1, char(skUpdateFile));
        d.append(reinterpret_cast<const char*>(&u), sizeof u);
        write("udp_datagram", qPrintable(QStringLiteral("update-%1").arg(offset)), d);
    }
}

void ftp() {
    // The first byte is the split: 4 takes "/sub" as the current folder, and the rest is the
    // argument.
    write("ftp_path", "plain", QByteArray("\x04/sub") + "m20261213093000123");
    // Split 2 makes "/a" the folder, and the argument tries to climb out through the "out" link.
    write("ftp_path", "climb", QByteArray("\x02/a") + "../../out/secret");
    // Split 0 leaves the folder empty, so the FTP target falls back to "/" and the whole backslash
    // path is the argument.
    write("ftp_path", "backslash", QByteArray("\x00", 1) + "\\a\\b\\up\\..\\附件");
    // Split 3 gives "/in", the link back into a/b, then the argument follows the "up" link.
    write("ftp_path", "links", QByteArray("\x03/in") + "up/served/a");

    // Each command ends in CRLF; the names refer to files and folders in the command target's
    // served tree.
    write("ftp_commands", "browse",
          "SYST\r\nFEAT\r\nPWD\r\nCWD sub\r\nSIZE m20260101080000000\r\nMDTM m20260101080000000\r\n"
          "XCRC m20260101080000000\r\nCDUP\r\nTYPE I\r\nMODE S\r\nSTRU F\r\nOPTS UTF8 ON\r\nNOOP\r\n");
    write("ftp_commands", "change",
          "MKD 新建\r\nCWD 新建\r\nMKD a\r\nRNFR a\r\nRNTO b\r\nRMD b\r\nCDUP\r\nRMD 新建\r\nDELE "
          "/sub/none\r\n");
    write("ftp_commands", "escape",
          "CWD ../../..\r\nCWD out\r\nMKD /out/x\r\nRNFR /sub/m20260101080000000\r\nRNTO /out/y\r\n"
          "SIZE ..\\..\\outside\r\nREST 5\r\nREST -1\r\n");
    write("ftp_commands", "data",
          "PASV\r\nEPSV\r\nEPRT |1|127.0.0.1|1|\r\nPORT 127,0,0,1,0,1\r\nLIST\r\nNLST sub\r\n");
    // Four raw high bytes come before ABOR, followed by an empty line, a line of spaces, and USER
    // and PASS with no argument.
    write("ftp_commands", "telnet",
          "\xff\xf4\xff\xf2"
          "ABOR\r\n\r\n   \r\nUSER\r\nPASS\r\n");
}

void ini() {
    write("server_ini", "default", defaultServerIni());
    // The values of ServerFtp and ClientFtp are appended below as GBK bytes, so this file is not
    // valid UTF-8.
    QByteArray gbkIni = "[DATABASE SERVER]\r\nDBType=4\r\n[SQLite]\r\nFileName=velmora.db\r\n[ServerInfo]\r\n"
                        "ServerPort=8086\r\nWorkers=8\r\n[Url]\r\nUrlName=http://127.0.0.1/\r\n[UserInfo]\r\n"
                        "ServerFtp=";
    QStringEncoder toGbk("GBK");
    gbkIni += QByteArray(toGbk(QStringLiteral("开"))) +
              "\r\nClientFtp=" + QByteArray(toGbk(QStringLiteral("关"))) +
              "\r\n[AutoConnect]\r\nInterval=5\r\n";
    write("server_ini", "gbk", gbkIni);
    // A byte-order mark, a comment, a padded lower-case section name, a repeated key and
    // out-of-bounds Workers and PaceMs, which the INI target expects loadServerConfig to bring
    // back within checkBounds.
    write("server_ini", "odd",
          "\xEF\xBB\xBF; comment\n[ autoconnect ]\ninterval = 3\ninterval=4\n[ServerInfo]\n"
          "Workers=100000\nPaceMs=-5\nMsgBurst=0\n");
}

void csv() {
    const QByteArray header = "department,login,name,password,job,level,send,board\n";
    // The second row quotes every field, and its password field "p,""w""" holds a comma and
    // doubled quotes, yielding p,"w"; it ends in CRLF.
    write("csv_import", "two-rows",
          header + "总部/研发部,zhangwei,张伟,pw-1234,工程师,0,1,0\n"
                   "\"总部/销售部\",\"lina\",\"李娜\",\"p,\"\"w\"\"\",经理,1,2,1\r\n");
    // Rows after the header: a department of "/" with level 9, a row with an empty login, and a
    // row of only two fields.
    write("csv_import", "rejects", "\xEF\xBB\xBF" + header + "/,x,y,z,,9,1,0\n总部,,名,pw,,0,1,0\na,b\n");
}

// History seeds: the length of the added message's text, that text (GBK), then the file.
QByteArray historyInput(const QString& text, const QByteArray& file) {
    // The text is cut to 255 bytes so its length fits the single leading byte that the history
    // target reads back with in.byte().
    const QByteArray t = gbk::encode(text).left(255);
    return QByteArray(1, char(t.size())) + t + file;
}

void history() {
    // The history bytes come from a real HistoryFile in a throwaway folder, so they match what the
    // client writes.
    QTemporaryDir dir;
    HistoryFile file(dir.path(), QStringLiteral("alice"), 7);
    QFile written(file.path());
    const auto bytes = [&] {
        if (!written.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "the history file was not written\n");
            std::exit(1);
        }
        const QByteArray b = written.readAll();
        written.close();
        return b;
    };
    // One message object is reused: each later append changes only the fields assigned before it,
    // so the third entry keeps the second one's text and date.
    TCBMsg m = message();
    file.append(m);
    const QByteArray one = bytes();
    // The second entry's text mixes CRLF, a tab, markup, an entity, a CDATA end marker and quotes,
    // and it has no attachment.
    m.id = 302;
    m.SendDateTime = kNow + 0.25;
    m.Content.assign(QStringLiteral("第一行\r\n第二行\t<b>&amp;</b> ]]> \"引号\""));
    m.TrueFileName.clear();
    m.FileName.clear();
    file.append(m);
    // The third entry has a control character in the sender and path-like values in the title and
    // attachment names.
    m.id = 303;
    m.FromObj.assign(QStringLiteral("a\x01"
                                    "b"));
    m.Title.assign(QStringLiteral("../../etc/passwd"));
    m.FileName.assign(QStringLiteral("../up"));
    m.TrueFileName.assign(QStringLiteral("fid=x lid=y"));
    file.append(m);
    const QByteArray three = bytes();

    write("history_file", "one-message", historyInput(QStringLiteral("收到"), one));
    write("history_file", "three-messages", historyInput(QStringLiteral("好的\n明天见"), three));
    write("history_file", "none", historyInput(QString(), QByteArray()));
    // An empty history as an older program leaves it, the root closed at once.
    const QByteArray header = gbk::encode(HistoryFile::header(7, 301));
    // header.left(lastIndexOf('>')) drops the header's last '>', and appending "/>" turns the
    // root's opening tag into a self-closing one.
    write("history_file", "empty-root",
          historyInput(QStringLiteral("x"), header.left(header.lastIndexOf('>')) + "/>\r\n<!-- end -->\r\n"));
    // Cut off half way through a message, as after a crash or a full disk.
    write("history_file", "cut-off", historyInput(QStringLiteral("y"), three.left(three.size() * 2 / 3)));
    // Bytes that are no GBK character inside a name and inside the text.
    QByteArray bad = one;
    // Two bytes are inserted inside the element name "Text" of the one-message file.
    bad.replace("<Text", "<T\x81\x20xt");
    write("history_file", "bad-gbk-in-a-name", historyInput(QString(), bad));
    QByteArray badText = one;
    // Two bytes are inserted at the start of the FriendlyName attribute value.
    badText.replace("FriendlyName=\"", "FriendlyName=\"\xff\x80");
    write("history_file", "bad-gbk-in-a-value", historyInput(QString(), badText));
}

// Discovery seeds. Mode byte 0: a sweep (count, addresses, port) and datagrams (kind, address
// pick, [port], length, bytes); mode byte 1: one datagram as a SOCKS5 relay hands it over.
void discoveryAnswers() {
    // The responder is asked with an empty package path; only a one-byte answer is accepted as the
    // discovery reply.
    const auto reply = udpanswers::answer(QByteArray(1, char(skServer)).constData(), 1, QString());
    if (!reply || reply->size() != 1) {
        std::fprintf(stderr, "the responder gave no discovery answer\n");
        std::exit(1);
    }
    const QByteArray answer = *reply;
    // The shared mode-0 opening that every sweep seed below starts from.
    const QByteArray sweep = QByteArray("\x00\x02\x7f\x00\x00\x01\x7f\x00\x00\x05\x0e\x2b", 12);
    // kind 5: a probed address (pick byte), the probed port; length byte.
    write("discovery_answers", "answer", sweep + QByteArray("\x05\x01\x01", 3) + answer);
    // kind 6: the probed address mapped into IPv6; then the same answer again, and one from the
    // wrong port (kind 1: pick, port, length).
    write("discovery_answers", "mapped-and-again",
          sweep + QByteArray("\x06\x00\x01", 3) + answer + QByteArray("\x05\x00\x01", 3) + answer +
              QByteArray("\x01\x00\x1f\x97\x01", 5) + answer);
    // kind 4: any IPv4 sender; kind 0x0c: a long datagram from it.
    write("discovery_answers", "strangers",
          sweep + QByteArray("\x04\x00\x0a\x00\x00\x01\x01", 7) + answer +
              QByteArray("\x0c\x00\x7f\x00\x00\x01\x02", 7) + QByteArray(16, char(skServer)));

    // The header a relay puts before the datagram; the seeds below alter it in one field each.
    const QByteArray fromServer("\x00\x00\x00\x01\x7f\x00\x00\x01\x0e\x2b", 10);
    write("discovery_answers", "relayed-answer", QByteArray(1, '\x01') + fromServer + answer);
    QByteArray v6("\x00\x00\x00\x04", 4);
    v6 += QByteArray(10, '\0') + QByteArray("\xff\xff\x7f\x00\x00\x02\x0e\x2b", 8);
    write("discovery_answers", "relayed-mapped-ipv6", QByteArray(1, '\x01') + v6 + answer);
    write("discovery_answers", "relayed-name",
          QByteArray(1, '\x01') + QByteArray("\x00\x00\x00\x03\x09localhost\x0e\x2b", 16) + answer);
    QByteArray fragment = fromServer;
    // Only the third header byte changes, set to 1.
    fragment[2] = 1;
    write("discovery_answers", "relayed-fragment", QByteArray(1, '\x01') + fragment + answer);
    // 2049 bytes of payload, one more than 2048.
    write("discovery_answers", "relayed-too-long",
          QByteArray(1, '\x01') + fromServer + QByteArray(2049, 'x'));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exactly one argument, the corpus folder, is expected; anything else returns 2 before any
    // file is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // Each generator writes only its own sub-folders, so the order of these calls does not affect
    // the output.
    serverFrames();
    clientFrames();
    udp();
    ftp();
    ini();
    csv();
    history();
    discoveryAnswers();
    return 0;
}
