// Linked into every view test executable: the module "Orvanta" is a static plugin, and a binary
// that loads its QML must import it once.
#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)
