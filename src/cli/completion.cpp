/*
 * Turns the command descriptions into a completion script, so a command or option described there
 * is offered without a change here. offers() flattens the descriptions into places, each a case
 * pattern with the words that fit it. caseArms() prints those places as shell case arms, and
 * bashScript() and zshScript() set the arms into a fixed script body. When it runs, the script
 * joins the leading words of the line into the longest command path it knows, then looks up the
 * option just before the cursor or, failing that, the path.
 */
#include "cli/completion.h"

#include "cli/command_help.h"

namespace fw::cli {

namespace {

// What the completion offers at one place of a command line.
struct Offer {
    QString pattern;  // the case pattern: a command path, or "path:--option" for its value
    QStringList words;
    bool files = false;
};

// Every place the completion knows, from the command descriptions.
std::vector<Offer> offers() {
    std::vector<Offer> all;
    QStringList topLevel;
    for (const CommandSpec* command : subcommandsOf(QString())) {
        topLevel.append(QString::fromLatin1(command->path));
    }
    // The empty pattern stands for a line without a command word yet, when the script's path is
    // still ''.
    all.push_back(
        {QString(), topLevel + QStringList{QStringLiteral("--help"), QStringLiteral("--version")}});
    for (const CommandSpec& command : commandSpecs()) {
        const QString path = QString::fromLatin1(command.path);
        Offer offer{path, {}, command.operands == Operands::files};
        for (const CommandSpec* sub : subcommandsOf(path)) {
            // Only the last word is offered, since the words before it are typed already: "links
            // list" is offered as "list" after "links".
            offer.words.append(QString::fromLatin1(sub->path).section(u' ', -1));
        }
        // The operand of help is itself a command, so the top-level names fit here as subcommands
        // would.
        if (path == u"help") {
            offer.words.append(topLevel);
        }
        for (const char* word : command.operandWords) {
            offer.words.append(QString::fromLatin1(word));
        }
        for (const OptionSpec& option : command.options) {
            offer.words.append(QString::fromLatin1(option.name));
            // A flag gets no place of its own: the script finds no arm for it and completes the
            // word after it from the command's path.
            if (!option.value) {
                continue;
            }
            Offer value{path + u':' + QString::fromLatin1(option.name), {}, false};
            for (const char* choice : option.choices) {
                value.words.append(QString::fromLatin1(choice));
            }
            // Exactly "FILE" as the value's name turns file names on; with another name, such as
            // "S", only the choices are offered.
            value.files = QLatin1String(option.value) == u"FILE";
            all.push_back(value);
        }
        offer.words.append(QStringLiteral("--help"));
        all.push_back(offer);
    }
    return all;
}

// Gives one pattern such as 'links'|'links list'. The quotes are needed because a path may contain
// a space.
QString commandPattern() {
    QStringList paths;
    for (const CommandSpec& command : commandSpecs()) {
        paths.append(u'\'' + QString::fromLatin1(command.path) + u'\'');
    }
    return paths.join(u'|');
}

// Nothing in the text is escaped, so it must not contain a single quote. An empty text becomes '',
// which is still a valid case pattern.
QString quoted(const QString& text) {
    return u'\'' + text + u'\'';
}

// The case arms of the places of one kind: option values (a ':' in the pattern) or paths.
QString caseArms(bool values, const char* arm) {
    QString arms;
    for (const Offer& offer : offers()) {
        // The ':' alone tells the two kinds apart, so a command path must not contain one: "links
        // list" is a path, "links list:--status" the value of an option.
        if (offer.pattern.contains(u':') == values) {
            // The first call fills %1 and %2 in one pass. The second scans the result for %3, so
            // patterns and words must not contain a place marker themselves.
            arms += QString::fromLatin1(arm)
                        .arg(quoted(offer.pattern), offer.words.join(u' '))
                        .arg(offer.files ? 1 : 0);
        }
    }
    return arms;
}

// With `links list --status p` typed, the loop grows path to "links", then "links list", and stops
// at "--status". The word before the cursor makes the key "links list:--status", whose arm sets
// the choices. An option without such an arm sets matched back to 0, and the arms of the path
// decide.
QString bashScript() {
    const char* arm = "        %1) words='%2'; files=%3 ;;\n";
    return QStringLiteral(
               "# bash completion for forkwisectl; made by `forkwisectl completion bash`.\n"
               "_forkwisectl() {\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
               "    local path='' word i words='' files=0 matched=0\n"
               "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
               "        word=${COMP_WORDS[i]}\n"
               "        case \"$path${path:+ }$word\" in\n"
               "        %1) path=\"$path${path:+ }$word\" ;;\n"
               "        *) break ;;\n"
               "        esac\n"
               "    done\n"
               "    if [[ $prev == --* ]]; then\n"
               "        matched=1\n"
               "        case \"$path:$prev\" in\n"
               "%2"
               "        *) matched=0 ;;\n"
               "        esac\n"
               "    fi\n"
               "    if [[ $matched == 0 ]]; then\n"
               "        case \"$path\" in\n"
               "%3"
               "        esac\n"
               "    fi\n"
               "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
               "    if [[ $files == 1 ]]; then\n"
               "        COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
               "    fi\n"
               "}\n"
               "complete -F _forkwisectl forkwisectl\n")
        .arg(commandPattern(), caseArms(true, arm), caseArms(false, arm));
}

// Follows the bash script with zsh's rules: words counts from 1 and starts with the program's
// name, so the loop begins at 2. The names path_ and offered keep clear of zsh's special path and
// words. The closing return 0 hides the failing status of (( files )) when no files are wanted.
QString zshScript() {
    const char* arm = "        %1) offered=(%2); files=%3 ;;\n";
    return QStringLiteral(
               "#compdef forkwisectl\n"
               "# zsh completion for forkwisectl; made by `forkwisectl completion zsh`.\n"
               "_forkwisectl() {\n"
               "    local path_='' word prev=${words[CURRENT-1]} i files=0 matched=0\n"
               "    local -a offered\n"
               "    for ((i = 2; i < CURRENT; i++)); do\n"
               "        word=${words[i]}\n"
               "        case \"$path_${path_:+ }$word\" in\n"
               "        %1) path_=\"$path_${path_:+ }$word\" ;;\n"
               "        *) break ;;\n"
               "        esac\n"
               "    done\n"
               "    if [[ $prev == --* ]]; then\n"
               "        matched=1\n"
               "        case \"$path_:$prev\" in\n"
               "%2"
               "        *) matched=0 ;;\n"
               "        esac\n"
               "    fi\n"
               "    if (( ! matched )); then\n"
               "        case \"$path_\" in\n"
               "%3"
               "        esac\n"
               "    fi\n"
               "    compadd -a offered\n"
               "    (( files )) && _files\n"
               "    return 0\n"
               "}\n"
               "_forkwisectl \"$@\"\n")
        .arg(commandPattern(), caseArms(true, arm), caseArms(false, arm));
}

}  // namespace

std::optional<QString> completionScript(const QString& shell) {
    if (shell == u"bash") {
        return bashScript();
    }
    if (shell == u"zsh") {
        return zshScript();
    }
    return std::nullopt;
}

}  // namespace fw::cli
