#pragma once

class Logger;

// Qt's own messages (qWarning, qCritical, qFatal and qInfo, from Qt and from the server's code)
// written to the server log while this object lives, as "Qt 警告：<text>" and the like; debug
// messages are not. The handler installed before keeps getting every message (standard error,
// or a test's), so the log's copy is not echoed again. The previous handler is put back when
// this object goes. One at a time: one made while another lives does nothing.
class QtMessageLog {
public:
    explicit QtMessageLog(Logger& log);
    ~QtMessageLog();
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

private:
    bool m_installed = false;
};
