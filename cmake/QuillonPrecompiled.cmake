# quillon_precompile(<target> CORE|WIDGETS|TEST)
#
# Gives <target> a precompiled header of the Qt and standard headers that most
# of its files include. Parsing Qt's headers is most of the cost of compiling a
# small file, and every file here is small. The level must not name a Qt module
# the target does not link (WIDGETS needs Qt6::Widgets, TEST also Qt6::Test).
set(QUILLON_PRECOMPILED_CORE
  <algorithm> <atomic> <functional> <memory> <mutex> <optional> <vector>
  <QByteArray> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash>
  <QList> <QLoggingCategory> <QObject> <QPointer> <QRegularExpression> <QSet>
  <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>)
set(QUILLON_PRECOMPILED_WIDGETS ${QUILLON_PRECOMPILED_CORE}
  <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)
set(QUILLON_PRECOMPILED_TEST ${QUILLON_PRECOMPILED_WIDGETS}
  <QSignalSpy> <QTemporaryDir> <QTest>)

function(quillon_precompile target level)
  target_precompile_headers(${target} PRIVATE ${QUILLON_PRECOMPILED_${level}})
endfunction()

# quillon_precompile_program(<program> <group>)
#
# The programs of a group (the benchmarks) compile with the same flags, so
# they share one TEST precompiled header, made with the first of them. A library's own can't serve them: a shared library is compiled as
# position-independent code, which a program's header may not mix with.
function(quillon_precompile_program target group)
  # AUTOMOC's own file of a program holds nothing (each source includes its
  # own moc output), yet with the header it would load all of it: seconds of
  # work per program for an empty object.
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    set(autogen_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen")
  endif()
  set_source_files_properties("${autogen_dir}/mocs_compilation.cpp" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  get_property(host GLOBAL PROPERTY QUILLON_PRECOMPILED_HOST_${group})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    quillon_precompile(${target} TEST)
    set_property(GLOBAL PROPERTY QUILLON_PRECOMPILED_HOST_${group} ${target})
  endif()
endfunction()
