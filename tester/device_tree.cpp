/*
 * Fills a QTreeWidget from the OPOS registry root. Only the FiscalPrinter and CashDrawer classes
 * are kept, and under each class only devices named ZIROK, compared without regard to case.
 * listKey adds each device's values and subkeys recursively below it. Check marks are saved and
 * restored by pre-order position through nodesInOrder, so a mark comes back on the right node only
 * while a refill produces the same node order.
 */
#include "tester/device_tree.hpp"

#include <exception>

#include "platform/registry.hpp"
#include "platform/ui_hooks.hpp"
#include "tester/qt_dialogs.hpp"

namespace zirok::tester {

using platform::RegistryAccess;
using platform::RegistryHive;
using platform::RegistryType;

namespace {

QString q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Pre-order: the node itself, then each child's subtree from left to right. checkedMarks and
// restoreMarks both count positions in this order.
void addPreOrder(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
    out.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) addPreOrder(node->child(i), out);
}

// Nodes added this way are selectable but not editable, and they carry no check box.
QTreeWidgetItem* addChild(QTreeWidgetItem& parent, const QString& text) {
    auto* node = new QTreeWidgetItem(&parent, QStringList{text});
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return node;
}

}  // namespace

// A device node is exactly two levels down: its parent is a class node, and the class node has no
// parent.
bool isDeviceNode(const QTreeWidgetItem* node) {
    return node && node->parent() && !node->parent()->parent();
}

void listKey(const QString& path, QTreeWidgetItem& node) {
    try {
        const auto key = platform::registry().openKey(
            RegistryHive::LocalMachine, path.toStdU16String(), RegistryAccess::ReadWrite);
        if (!key) return;
        const auto values = key->valueNames();
        const auto subkeys = key->subkeyNames();
        // Values come before subkeys under each node. Only string and integer values are shown;
        // other types are skipped silently.
        for (const std::u16string& name : values) {
            switch (key->valueType(std::u16string_view(name))) {
                case RegistryType::String:
                    addChild(node, q(name) + QStringLiteral(" = ") +
                                       q(key->readString(std::u16string_view(name))));
                    break;
                case RegistryType::Integer:
                    addChild(node,
                             q(name) + QStringLiteral(" = ") +
                                 QString::number(key->readInteger(std::u16string_view(name))));
                    break;
                default:
                    break;
            }
        }
        for (const std::u16string& name : subkeys) {
            QTreeWidgetItem* sub = addChild(node, q(name));
            // Each subkey is listed into its own node with the path extended by a backslash, to
            // whatever depth the registry goes.
            listKey(path + QStringLiteral("\\") + q(name), *sub);
        }
    } catch (const std::exception& e) {
        // Nodes added before the error stay in the tree.
        askUser(QString::fromUtf8(e.what()), QStringLiteral("PosProbe"), platform::mb::kOk);
    }
}

void fillDeviceTree(QTreeWidget& tree) {
    tree.clear();
    // The same store opens the root and each class key.
    const platform::RegistryStore store = platform::registry();
    const QString root = QString::fromUtf16(kOposRoot);
    const auto rootKey =
        store.openKey(RegistryHive::LocalMachine, root.toStdU16String(), RegistryAccess::ReadWrite);
    if (!rootKey) return;
    for (const std::u16string& className : rootKey->subkeyNames()) {
        // Other device classes under the root are left out entirely.
        if (className != u"FiscalPrinter" && className != u"CashDrawer") continue;
        const QString classPath = root + QStringLiteral("\\") + q(className);
        const auto classKey = store.openKey(RegistryHive::LocalMachine, classPath.toStdU16String(),
                                            RegistryAccess::ReadWrite);
        // A class key that fails to open is skipped without adding a class node.
        if (!classKey) continue;
        auto* classNode = new QTreeWidgetItem(&tree, QStringList{q(className)});
        classNode->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (const std::u16string& device : classKey->subkeyNames()) {
            // "Zirok" and "zirok" both pass; any other device name is skipped.
            if (q(device).toUpper() != QLatin1String("ZIROK")) continue;
            QTreeWidgetItem* deviceNode = addChild(*classNode, q(device));
            // Only device nodes get a check box, and each starts unchecked.
            deviceNode->setFlags(deviceNode->flags() | Qt::ItemIsUserCheckable);
            deviceNode->setCheckState(0, Qt::Unchecked);
            listKey(classPath + QStringLiteral("\\") + q(device), *deviceNode);
        }
    }
}

std::vector<QTreeWidgetItem*> nodesInOrder(const QTreeWidget& tree) {
    std::vector<QTreeWidgetItem*> nodes;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) addPreOrder(tree.topLevelItem(i), nodes);
    return nodes;
}

std::vector<TreeMark> checkedMarks(const QTreeWidget& tree) {
    std::vector<TreeMark> marks;
    const auto nodes = nodesInOrder(tree);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if ((nodes[i]->flags() & Qt::ItemIsUserCheckable) &&
            nodes[i]->checkState(0) == Qt::Checked) {
            // The position counts every node in the tree, not only device nodes. For example,
            // FiscalPrinter is 0, its ZIROK device is 1, and that device's values follow from 2.
            marks.push_back({static_cast<int>(i), nodes[i]->isExpanded()});
        }
    }
    return marks;
}

void restoreMarks(QTreeWidget& tree, const std::vector<TreeMark>& marks) {
    const auto nodes = nodesInOrder(tree);
    for (const TreeMark& mark : marks) {
        // Marks come from checkedMarks in ascending position, so once one is out of range every
        // later one is too. Returning here stops the rest.
        if (mark.position < 0 || static_cast<std::size_t>(mark.position) >= nodes.size()) return;
        QTreeWidgetItem* node = nodes[static_cast<std::size_t>(mark.position)];
        // Only a device node carries a check box.
        if (!(node->flags() & Qt::ItemIsUserCheckable)) return;
        // Expanding the class node makes the checked device visible.
        if (node->parent()) node->parent()->setExpanded(true);
        node->setCheckState(0, Qt::Checked);
        node->setExpanded(mark.expanded);
    }
}

}  // namespace zirok::tester
