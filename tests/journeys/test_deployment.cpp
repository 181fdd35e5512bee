// The deployment files the proxy journeys run are the ones the server's README shows: each fenced block of its
// "Deployment" section that follows a line naming a file of server/deploy/ is that file, byte for byte.
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(DeploymentReadme, ItsBlocksAreTheDeploymentFilesTheProxiesRun)
{
    const QString root = QStringLiteral(TV_SOURCE_DIR);
    const QString readme = readAll(root + u"/server/README.md"_s);
    const qsizetype from = readme.indexOf(u"\n## Deployment\n"_s);
    ASSERT_GE(from, 0);
    const qsizetype to = readme.indexOf(u"\n## "_s, from + 1);
    const QString section = readme.mid(from, to < 0 ? -1 : to - from);
    // A paragraph naming `server/deploy/<file>`, then its block.
    static const QRegularExpression named(uR"(`(server/deploy/[^`]+)`)"_s);
    QStringList shown;
    QString pending, block;
    bool inBlock = false;
    for (const QString &line : section.split(u'\n')) {
        if (inBlock) {
            if (line == u"```"_s) {
                inBlock = false;
                if (!pending.isEmpty()) {
                    shown << pending;
                    const QString text = readAll(root + u'/' + pending);
                    EXPECT_FALSE(text.isEmpty()) << pending.toStdString();
                    EXPECT_EQ(block, text) << pending.toStdString();
                }
                pending.clear();
            } else {
                block += line + u'\n';
            }
        } else if (line.startsWith(u"```"_s)) {
            inBlock = true;
            block.clear();
        } else if (const auto m = named.match(line); m.hasMatch()) {
            pending = m.captured(1);
        }
    }
    EXPECT_EQ(shown, (QStringList{u"server/deploy/server.ini"_s, u"server/deploy/nginx.conf"_s,
                                  u"server/deploy/haproxy.cfg"_s}));
}
