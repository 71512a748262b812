// tarnwick-cli post: the post form's Post command and posting thread, without the form.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CNewsSchema.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CMailFacade.h"
#include "nntp/CPostCommand.h"
#include "nntp/CPostingEngine.h"

#include <fstream>
#include <sstream>

namespace
{
const char* const kUsage =
    "  post --host HOST --groups \"NAME...\" --subject TEXT --body-file FILE [--attach FILE]... [--cc "
    "ADDRESS]...\n"
    "      post an article (attachments uuencoded; one file above SplitSize goes as numbered parts);\n"
    "      the server and its newsgroups must be in the catalogue";

// Fetches a required option; a missing one becomes a usage error naming it.
std::string Required(CCliArgs& args, const std::string& name)
{
    auto value = args.Option(name);
    if (!value)
        throw CCliUsageError("missing " + name);
    return *value;
}

std::string ReadBody(const std::string& path)
{
    // Opened in binary mode and read whole through rdbuf, so the body's bytes reach the post as
    // they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        RaiseError("Cannot read the body file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Run(CCliArgs& args)
{
    CPostFields fields;
    fields.host = Required(args, "--host");
    fields.newsgroups = Required(args, "--groups");
    fields.subject = Required(args, "--subject");
    const std::string bodyFile = Required(args, "--body-file");
    fields.attachments = args.Options("--attach");
    // --cc addresses are joined with single spaces, so "--cc a@x --cc b@y" gives "a@x b@y".
    for (const std::string& address : args.Options("--cc"))
        fields.recipients += (fields.recipients.empty() ? "" : " ") + address;
    // All options are checked before the body file is read, so a usage error stops before any file
    // is opened.
    args.ExpectEnd();
    fields.body = ReadBody(bodyFile);

    PrepareDataRoot();
    CPostQueue queue;
    CCatalogueHosts hosts;
    CMailFacade mail;
    // The host is copied so that the lambda holds its own string.
    const std::string host = fields.host;
    CPostingEngine engine(
        queue, hosts, [host] { return host; }, {}, mail, CEngineContext::Installed());
    CPostCommand command(queue, &engine, CEngineContext::Installed());
    // When OnPost refuses, the command exits 1 without joining the engine.
    if (!command.OnPost(fields))
        return 1;
    engine.Join();
    // Success means exactly one posted item and no failed ones.
    return engine.FailedItems() == 0 && engine.PostedItems() == 1 ? 0 : 1;
}

CCliRegistrar g_register("post", kUsage, Run);
} // namespace
