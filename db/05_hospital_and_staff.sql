-- The hospital's record, the staff's display names and the run log.

SET client_min_messages = warning;

\if :structure
-- The hospital's own record.  Column names keep their mixed case because the
-- start-up statement reads them by those names.
CREATE TABLE IF NOT EXISTS patient_data.tbHospitalInfo (
    "HospitalID"    integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    "Company"       text NOT NULL,
    "Address1"      text NOT NULL DEFAULT '',
    "MTSServerName" text NOT NULL DEFAULT ''
);

-- Display names of the staff, keyed by their database log-in.
CREATE TABLE IF NOT EXISTS reports.staff (
    login_name    name PRIMARY KEY,
    display_name  text NOT NULL
);

-- Who ran what and when.  Members cannot read or change the log; they can
-- only append to it through log_run().
CREATE TABLE IF NOT EXISTS reports.run_log (
    id            bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    logged_at     timestamptz NOT NULL DEFAULT now(),
    login_name    name NOT NULL DEFAULT session_user,
    action        text NOT NULL CHECK (action IN
                      ('sign-in', 'statement', 'open', 'show', 'print', 'export')),
    statement     text,
    template      text,
    database_name text,
    parameters    text[],
    detail        text,
    unattended    boolean NOT NULL DEFAULT false   -- a run of the scheduled command, which no one watched
);
CREATE INDEX IF NOT EXISTS run_log_login_time ON reports.run_log (login_name, logged_at);
\endif
GRANT SELECT ON patient_data.tbHospitalInfo TO pelmar_reports;

-- The signed-in user's display name; the log-in itself when none is recorded.
CREATE OR REPLACE FUNCTION reports.employee_name() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, reports
    AS $$
        SELECT coalesce((SELECT display_name FROM reports.staff
                         WHERE login_name = session_user), session_user::text)
    $$;

-- The only way members write to the run log.
CREATE OR REPLACE FUNCTION reports.log_run(
        p_action text, p_statement text, p_template text,
        p_database text, p_parameters text[], p_detail text)
    RETURNS void
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
    AS $$
        INSERT INTO reports.run_log (action, statement, template, database_name, parameters, detail,
                                     unattended)
        VALUES (p_action, p_statement, p_template, p_database, p_parameters, p_detail,
                coalesce(current_setting('pelmar.unattended', true), '') = 'on')
    $$;

REVOKE ALL ON FUNCTION reports.log_run(text, text, text, text, text[], text) FROM PUBLIC;
REVOKE ALL ON FUNCTION reports.employee_name() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION reports.log_run(text, text, text, text, text[], text) TO pelmar_reports;
GRANT EXECUTE ON FUNCTION reports.employee_name() TO pelmar_reports;