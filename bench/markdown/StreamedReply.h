#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace orvanta::bench {

// A 4,000-token Markdown answer as a model streams it: headings, lists, quotes, inline marks,
// links and a code fence, repeated with numbered sections.
inline constexpr int replyTokens = 4000;

// Roughly what a model streams: pieces of up to four characters with the white space before them.
inline const QStringList &replyTokenList()
{
    static const QStringList tokens = [] {
        const QString section = QStringLiteral(
            "## Paso %1: preparar el *entorno*\n"
            "Primero revisa que tengas **Python 3.11** instalado y que `pip` funcione. "
            "Si no, consulta [la guía oficial](https://docs.python.org/3/using/index.html) "
            "o escribe a <soporte@example.com>; ~~no uses~~ la versión del sistema.\n"
            "\n"
            "- Crea un entorno con `python -m venv .venv`\n"
            "- Actívalo y actualiza __pip__ antes de instalar nada\n"
            "* Guarda las dependencias en *requirements.txt*\n"
            "1. Instala las dependencias\n"
            "2. Ejecuta las pruebas con `pytest -q`\n"
            "3) Revisa el informe de cobertura\n"
            "> Nota: en equipos con poca memoria, cierra otras aplicaciones antes de empezar.\n"
            "\n"
            "```python\n"
            "def saludo(nombre: str) -> str:\n"
            "    return f\"Hola, {nombre}\"\n"
            "```\n"
            "\n"
            "Con esto el proyecto queda listo; el siguiente paso añade la *configuración* "
            "del servidor y los **permisos** de escritura en la carpeta de datos.\n"
            "\n---\n\n");
        QStringList pieces;
        const QRegularExpression piece(QStringLiteral("\\s*\\S{1,4}"));
        for (int n = 1; pieces.size() < replyTokens; ++n) {
            auto it = piece.globalMatch(section.arg(n));
            while (it.hasNext() && pieces.size() < replyTokens)
                pieces.append(it.next().captured());
        }
        return pieces;
    }();
    return tokens;
}

inline QString replyOf(int tokens)
{
    return replyTokenList().mid(0, tokens).join(QString());
}

} // namespace orvanta::bench
