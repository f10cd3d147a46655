# Reads a Maildir++ store with Python's own mailbox module and prints it as JSON: every folder
# (the root as ""), and for each message its hash, size, sub-folder (new or cur), flags and subject.
# With --eml, prints the hashes of the *.eml files of every folder below the given one instead.
# Multipart boundaries are drawn anew each time a message is composed, so the hash is taken with
# each boundary renamed by its order of appearance, also inside attached messages kept in base64;
# every other byte counts.
import base64, binascii, hashlib, json, mailbox, os, re, sys

BOUNDARY = re.compile(rb'boundary="?([^";\r\n]+)"?', re.IGNORECASE)
BASE64_BLOCK = re.compile(rb'(?:^[A-Za-z0-9+/=]{4,}\r?\n)+', re.MULTILINE)

def normalised(data):
    def inner(block):
        try:
            decoded = base64.b64decode(block.group(0), validate=False)
        except (binascii.Error, ValueError):
            return block.group(0)
        if not BOUNDARY.search(decoded):
            return block.group(0)
        return b"ATTACHED-" + hashlib.sha1(normalised(decoded)).hexdigest().encode() + b"\n"
    data = BASE64_BLOCK.sub(inner, data)
    for i, b in enumerate(dict.fromkeys(BOUNDARY.findall(data))):
        data = data.replace(b, b"BOUNDARY-%d" % i)
    return data

def digest(data):
    return hashlib.sha1(normalised(data)).hexdigest()

def messages(box):
    out = []
    for key in box.keys():
        data = box.get_bytes(key)
        msg = box.get_message(key)
        out.append({"sha1": digest(data), "size": len(data),
                    "subdir": msg.get_subdir(), "flags": msg.get_flags(),
                    "subject": str(msg.get("subject", ""))})
    return sorted(out, key=lambda m: m["sha1"])

if sys.argv[1] == "--eml":
    top = sys.argv[2]
    folders = {}
    for dirpath, _, files in os.walk(top):
        rel = os.path.relpath(dirpath, top)
        hashes = []
        for name in files:
            if name.endswith(".eml"):
                with open(os.path.join(dirpath, name), "rb") as f:
                    hashes.append(digest(f.read()))
        folders["" if rel == "." else rel + "/"] = sorted(hashes)
    print(json.dumps(folders))
    sys.exit(0)

root = mailbox.Maildir(sys.argv[1], factory=None, create=False)
folders = {"": messages(root)}
for name in root.list_folders():
    folders[name] = messages(root.get_folder(name))
print(json.dumps(folders))
