// A small configuration loader whose error types carry the derive. Each failure is printed
// with the chain of errors that caused it.
use snagwell::Error;
use std::io;
use std::num::ParseIntError;

#[derive(Debug, Error)]
pub enum ConfigError {
    #[error("cannot read {path}")]
    Read {
        path: String,
        #[source]
        cause: io::Error,
    },
    #[error("invalid port on line {line}")]
    BadPort {
        line: usize,
        #[source]
        cause: ParseIntError,
    },
    #[error("missing key `{0}`")]
    Missing(&'static str),
}

/// Wraps whatever went wrong at startup; `?` converts a `ConfigError` through the generated `From`.
#[derive(Debug, Error)]
#[error("the server could not start")]
pub struct StartupError {
    #[from]
    config: ConfigError,
}

#[derive(Debug)]
pub struct Config {
    pub host: String,
    pub port: u16,
}

fn parse(text: &str) -> Result<Config, ConfigError> {
    let mut host = None;
    let mut port = None;
    for (n, line) in text.lines().enumerate() {
        let (key, value) = match line.split_once('=') {
            Some(pair) => pair,
            None => continue,
        };
        match key.trim() {
            "host" => host = Some(value.trim().to_owned()),
            "port" => {
                let cause = |cause| ConfigError::BadPort { line: n + 1, cause };
                port = Some(value.trim().parse().map_err(cause)?);
            }
            _ => {}
        }
    }
    Ok(Config {
        host: host.ok_or(ConfigError::Missing("host"))?,
        port: port.ok_or(ConfigError::Missing("port"))?,
    })
}

fn load(path: &str) -> Result<Config, StartupError> {
    let text = std::fs::read_to_string(path).map_err(|cause| ConfigError::Read {
        path: path.to_owned(),
        cause,
    })?;
    Ok(parse(&text)?)
}

fn start(text: &str) -> Result<Config, StartupError> {
    Ok(parse(text)?)
}

fn report(error: &dyn std::error::Error) {
    println!("error: {}", error);
    let mut cause = error.source();
    while let Some(e) = cause {
        println!("  caused by: {}", e);
        cause = e.source();
    }
}

fn show(result: Result<Config, StartupError>) {
    match result {
        Ok(config) => println!("ok: {}:{}", config.host, config.port),
        Err(e) => report(&e),
    }
    println!();
}

fn main() {
    let texts = [
        "host = example.org\nport = 8080",
        "host = example.org\nport = eighty",
        "host = example.org",
    ];
    for text in texts {
        println!("config text {:?}", text);
        show(start(text));
    }
    let path = "/nonexistent/server.conf";
    println!("config file {}", path);
    show(load(path));
}
