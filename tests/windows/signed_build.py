#!/usr/bin/env python3
"""A signed Windows build, from a throwaway certificate authority: a build folder of
its own is configured first without a certificate (it is to say once that it signs
nothing), then with a code-signing certificate in a PKCS#12 file whose password is in
a file; only the shipped files are built. Each is to verify against the throwaway
CA with a SHA-256 signature, and against no other CA: Quillora.exe, the close
helper, the setup, the MSI, and the uninstaller that installing the signed setup
under wine leaves, each with a timestamp from a time-stamping service of the test's
own on loopback. The password is to be in no file of the build folder (build.ninja,
CMakeCache.txt, the signing settings, the made files) and in nothing the build printed.

Usage: signed_build.py --source DIR --toolchain FILE --deps DIR --unsigned Quillora.exe --work DIR
Environment: WINEPREFIX (the run's prefix, copied), QUILLORA_WINE64, QUILLORA_WINESERVER.
"""

import argparse
import http.server
import secrets
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "installers"))
from wine_world import WinePrefix  # noqa: E402

SIGNER = "Quillora Sistemas Ltda."
UNSIGNED_NOTICE = "The Windows files are not signed"
UNINSTALLER = "Desinstalar Quillora.exe"


class Failure(Exception):
    pass


def run(*command, cwd=None, log=None):
    result = subprocess.run([str(c) for c in command], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    if log is not None:
        log.append(result.stdout)
    if result.returncode != 0:
        raise Failure(f"{' '.join(map(str, command))} ended with {result.returncode}:\n{result.stdout[-4000:]}")
    return result.stdout


def make_certificates(folder, password_file):
    """A CA, a code-signing certificate it issued, and both with the key in a PKCS#12 file."""
    folder.mkdir(parents=True)
    ca_key, ca, key, request, certificate = (folder / n for n in ("ca.key", "ca.pem", "signer.key", "signer.csr",
                                                                  "signer.pem"))
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
        "-subj", "/CN=Quillora Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
        "-subj", f"/O={SIGNER}/CN={SIGNER}")
    extensions = folder / "signer.ext"
    extensions.write_text("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\n"
                          "authorityKeyIdentifier=keyid\n")
    run("openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
        "-out", certificate, "-extfile", extensions)
    pkcs12 = folder / "signer.pfx"
    run("openssl", "pkcs12", "-export", "-inkey", key, "-in", certificate, "-certfile", ca, "-out", pkcs12,
        "-passout", f"file:{password_file}")
    # Another CA, which signed nothing here.
    other_key, other = folder / "other.key", folder / "other.pem"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", other_key, "-out", other, "-days", "2",
        "-subj", "/CN=Another Root", "-addext", "basicConstraints=critical,CA:TRUE")
    return ca, ca_key, other, pkcs12


TSA_CONFIG = """[tsa]
default_tsa = test_tsa
[test_tsa]
serial = {folder}/tsa.serial
signer_cert = {folder}/tsa.pem
certs = {folder}/ca.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256
accuracy = secs:1
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimeStamps:
    """An RFC 3161 time-stamping service on loopback, answering with openssl ts."""

    def __init__(self, folder, ca, ca_key):
        key, request, certificate = folder / "tsa.key", folder / "tsa.csr", folder / "tsa.pem"
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
            "-subj", "/CN=Quillora Test Time Stamps")
        extensions = folder / "tsa.ext"
        extensions.write_text("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                              "extendedKeyUsage=critical,timeStamping\n")
        run("openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
            "-out", certificate, "-extfile", extensions)
        (folder / "tsa.serial").write_text("01\n")
        config = folder / "tsa.cnf"
        config.write_text(TSA_CONFIG.format(folder=folder))
        self.answered = 0
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with tempfile.TemporaryDirectory() as scratch:
                    query_file, reply_file = Path(scratch) / "q.tsq", Path(scratch) / "r.tsr"
                    query_file.write_bytes(query)
                    made = subprocess.run(["openssl", "ts", "-reply", "-config", str(config), "-queryfile",
                                           str(query_file), "-out", str(reply_file)], capture_output=True)
                    reply = reply_file.read_bytes() if made.returncode == 0 else b""
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)
                if reply:
                    service.answered += 1

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def verify(file, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-TSA-CAfile", str(ca), "-in", str(file)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def check_signed(name, file, ca, other, problems):
    if not Path(file).is_file():
        problems.append(f"{name}: {file} was not made")
        return
    good = verify(file, ca)
    text = good.stdout
    if good.returncode != 0 or "Signature verification: ok" not in text:
        problems.append(f"{name}: does not verify against the CA:\n{text[-2000:]}")
    if "SHA256" not in text.upper().replace("-", ""):
        problems.append(f"{name}: the signature's digest is not SHA-256:\n{text[-1500:]}")
    if SIGNER not in text:
        problems.append(f"{name}: the signer is not {SIGNER}")
    if "Timestamp Server Signature verification: ok" not in text:
        problems.append(f"{name}: the signature has no timestamp from the test's service")
    if verify(file, other).returncode == 0:
        problems.append(f"{name}: verifies against a CA that signed nothing")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--source", "--toolchain", "--deps", "--unsigned", "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    work = Path(args.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    secrets_dir = work / "secrets"
    secrets_dir.mkdir(parents=True)
    password = "Q-" + secrets.token_hex(16)
    password_file = secrets_dir / "password.txt"
    password_file.write_text(password + "\n")
    ca, ca_key, other, pkcs12 = make_certificates(secrets_dir / "certificates", password_file)
    time_stamps = TimeStamps(secrets_dir / "certificates", ca, ca_key)
    build = work / "build"
    output = []
    problems = []
    prefix = None
    try:
        configure = ["cmake", "-S", args.source, "-B", build, "-G", "Ninja", f"-DCMAKE_TOOLCHAIN_FILE={args.toolchain}",
                     "-DCMAKE_BUILD_TYPE=Release", "-DQUILLORA_WARNINGS_AS_ERRORS=ON", "-DQUILLORA_BUILD_TESTS=OFF",
                     f"-DQUILLORA_WINDOWS_DEPS={args.deps}"]
        unsigned = run(*configure, log=output)
        if unsigned.count(UNSIGNED_NOTICE) != 1:
            problems.append(f"an unsigned configure says {unsigned.count(UNSIGNED_NOTICE)} times that it is unsigned")
        signed = run(*configure, f"-DQUILLORA_SIGNING_CERTIFICATE={pkcs12}",
                     f"-DQUILLORA_SIGNING_PASSWORD_FILE={password_file}",
                     f"-DQUILLORA_TIMESTAMP_URL={time_stamps.url}", log=output)
        if UNSIGNED_NOTICE in signed:
            problems.append("a signed configure says it is unsigned")
        # Every command line printed.
        run("cmake", "--build", build, "--target", "package", "--", "-v", log=output)

        # The unsigned build's program verifies against nothing.
        if verify(args.unsigned, ca).returncode == 0:
            problems.append("the unsigned build's Quillora.exe verifies")
        setup = build / "Quillora-1.0.0-x64-setup.exe"
        shipped = {
            "Quillora.exe": build / "Quillora.exe",
            "close helper": build / "installers" / "close_program.exe",
            "setup": setup,
            "MSI": build / "Quillora-1.0.0-x64.msi",
        }
        for name, file in shipped.items():
            check_signed(name, file, ca, other, problems)
        # One a file: the program, the helper, the uninstaller, the setup and the MSI.
        if time_stamps.answered != 5:
            problems.append(f"the time-stamping service answered {time_stamps.answered} times, not 5")

        prefix = WinePrefix(work / "prefix")
        installed = prefix.run(setup, "/S")
        prefix.settle()
        if installed.returncode != 0:
            problems.append(f"the signed setup ended with {installed.returncode}")
        folder = prefix.profile("LOCALAPPDATA") + r"\Programs\Quillora"
        check_signed("installed uninstaller", prefix.unix_path(folder + "\\" + UNINSTALLER), ca, other, problems)
        check_signed("installed Quillora.exe", prefix.unix_path(folder + r"\Quillora.exe"), ca, other, problems)

        needle = password.encode()
        for file in build.rglob("*"):
            if file.is_file() and not file.is_symlink() and needle in file.read_bytes():
                problems.append(f"the password is in {file.relative_to(work)}")
        if any(password in text for text in output):
            problems.append("the password is in what the configure or the build printed")
        for name in ("build.ninja", "CMakeCache.txt"):
            if not (build / name).is_file():
                problems.append(f"no {name} to look in")
    except Failure as failure:
        problems.append(str(failure))
    finally:
        time_stamps.close()
        if prefix:
            prefix.close(keep=bool(problems))
    (work / "build-output.txt").write_text("".join(output))
    for problem in problems:
        print("FAILED:", problem)
    if not problems:
        print("every shipped file is signed; the password is in no build file or output")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
