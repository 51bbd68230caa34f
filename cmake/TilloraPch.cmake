# tillora_precompile(<target> CORE|GUI|WIDGETS|TEST_CORE|TEST)
# Precompiles the headers nearly every source of a target includes, once per target: the build takes
# about half the compiler time it took when each source parsed Qt's headers itself. The level follows
# what the target links: CORE for Qt Core only, GUI adds Qt Gui, WIDGETS adds Qt Widgets; TEST_CORE and
# TEST add Qt Test and GoogleTest to GUI and WIDGETS. A source still includes what it uses; the list only makes that quicker.
set(TILLORA_PCH_CORE
  <algorithm> <functional> <memory> <optional> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QList> <QMap> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer>
  <QUrl> <QVariant>)
set(TILLORA_PCH_GUI ${TILLORA_PCH_CORE} <QImage> <QKeyEvent> <QPainter>)
set(TILLORA_PCH_WIDGETS ${TILLORA_PCH_GUI}
  <QApplication> <QComboBox> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QScrollArea>
  <QToolButton> <QVBoxLayout> <QWidget>)
set(TILLORA_PCH_TEST_CORE ${TILLORA_PCH_GUI} <QTest> <gtest/gtest.h>)
set(TILLORA_PCH_TEST ${TILLORA_PCH_WIDGETS} <QTest> <gtest/gtest.h>)

function(tillora_precompile target level)
  target_precompile_headers(${target} PRIVATE ${TILLORA_PCH_${level}})
endfunction()
