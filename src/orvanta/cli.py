"""The `orvanta` command line: project set-up and the Studio."""

import argparse
import sys


def build_parser():
    parser = argparse.ArgumentParser(
        prog="orvanta",
        description="Orvanta: test automation for Android apps through adb.",
    )
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    init = commands.add_parser("init", help="Scaffold a new test project with its orvanta.yaml.")
    init.add_argument("project_folder", nargs="?", default=".", help="project folder (default: current folder)")
    init.add_argument("--overwrite", action="store_true", help="replace existing generated files")
    commands.add_parser("studio", help="Open Orvanta Studio, the visual inspector and recorder.")
    return parser


def main(argv=None):
    parser = build_parser()
    args = parser.parse_args(argv)
    if args.command is None:
        parser.print_help()
        return 0
    try:
        if args.command == "init":
            from orvanta.setup import SetupManager

            SetupManager().full_setup(args)
        elif args.command == "studio":
            from orvanta.recorder import VisualRecorder

            VisualRecorder().start()
    except ImportError as error:
        print(f"orvanta {args.command}: not available in this installation ({error})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
